// SHA-256 (FIPS 180-4), for digests the library keeps instead of secrets (the pool's keys).
// Depends on nothing but the C library.
#ifndef ZEL_UTIL_SHA256_H
#define ZEL_UTIL_SHA256_H

#include <stddef.h>
#include <stdint.h>

enum { kSha256Size = 32 };

// Fed in any number of pieces; finish() writes the digest and wipes the state.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256 &) = delete;
  Sha256 &operator=(const Sha256 &) = delete;
  void update(const void *pData, size_t uLen);
  void finish(unsigned char digest[kSha256Size]);

 private:
  void block(const unsigned char *p);
  uint32_t uState_[8];
  unsigned char buf_[64];
  size_t uBuffered_;
  uint64_t uTotal_;
};

// Overwrites uLen bytes in a way the compiler may not drop as a dead store.
void WipeBytes(void *p, size_t uLen);

#endif
