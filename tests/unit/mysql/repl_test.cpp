// Replication routing as values: which server states each TargetSession keeps, how GTID lists
// merge into a position (and which texts are refused whole), and the kept login's masking.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "myrepl.h"

namespace {

// Calls the replication helpers directly with literal values, so no server is needed. Server
// states go through TargetMismatch, where a null result means the server is accepted. GTID lists
// go into a GtidPosition by merge and come back as text by format. ReplicaPosition adds a
// generation number and reference counting to such a position, while KeptLogin stands apart and is
// tested through keep, its getters and drop.
TEST(TargetSessionTest, EachTargetKeepsItsKindOfServer) {
  // The flags go by position: read-only, replica, replica running. Stopping a writable replica,
  // from {false, true, true} to {false, true, false}, flips only the answer for tsReadOnly.
  const ServerState primary{false, false, false}, readOnlyPrimary{true, false, false},
      replica{true, true, true}, writableReplica{false, true, true},
      stoppedReplica{true, true, false}, stoppedWritableReplica{false, true, false};
  struct Case {
    const char *name;
    ServerState state;
    bool any, readWrite, readOnly, primary, replica, preferReplica;
  } cases[] = {
      {"primary", primary, true, true, false, true, false, false},
      {"read-only primary", readOnlyPrimary, true, false, true, true, false, false},
      {"replica", replica, true, false, true, false, true, true},
      {"writable replica", writableReplica, true, false, true, false, true, true},
      {"stopped replica", stoppedReplica, true, false, true, false, true, true},
      // Neither read_only nor running: not for reading sessions that want read-only.
      {"stopped writable replica", stoppedWritableReplica, true, false, false, false, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.any, TargetMismatch(tsAny, c.state) == nullptr);
    EXPECT_EQ(c.readWrite, TargetMismatch(tsReadWrite, c.state) == nullptr);
    EXPECT_EQ(c.readOnly, TargetMismatch(tsReadOnly, c.state) == nullptr);
    EXPECT_EQ(c.primary, TargetMismatch(tsPrimary, c.state) == nullptr);
    EXPECT_EQ(c.replica, TargetMismatch(tsReplica, c.state) == nullptr);
    // In each row this answer equals the one for tsReplica, so a primary is a mismatch here too,
    // although the name speaks only of a preference.
    EXPECT_EQ(c.preferReplica, TargetMismatch(tsPreferReplica, c.state) == nullptr);
    EXPECT_STREQ(c.state.bReplica ? "replica" : "primary", RoleName(c.state));
  }
}

// Returning a std::string makes the comparison in the merge test one of contents, not of pointers.
std::string Format(const GtidPosition &p) {
  char sz[GtidPosition::MaxText];
  p.format(sz, sizeof sz);
  return sz;
}

TEST(GtidPositionTest, ListsMergeByDomainKeepingTheHighestSequence) {
  struct Case {
    const char *list;
    bool ok, changed;
    const char *after;
  } steps[] = {
      {"", true, false, ""},
      {"0-1-5", true, true, "0-1-5"},
      {"0-1-5", true, false, "0-1-5"},
      {"0-1-3", true, false, "0-1-5"},  // an older write does not move it back
      {"0-2-6, 1-1-2", true, true, "0-2-6,1-1-2"},
      {"1-1-2,0-2-6", true, false, "0-2-6,1-1-2"},
      {"4294967295-4294967295-18446744073709551615", true, true,
       "0-2-6,1-1-2,4294967295-4294967295-18446744073709551615"},
      // Refused whole: nothing of a bad list is taken.
      {"2-1-1,x", false, false, "0-2-6,1-1-2,4294967295-4294967295-18446744073709551615"},
      {"0-1", false, false, "0-2-6,1-1-2,4294967295-4294967295-18446744073709551615"},
      {"0-1-99,", false, false, "0-2-6,1-1-2,4294967295-4294967295-18446744073709551615"},
      {"4294967296-1-1", false, false, "0-2-6,1-1-2,4294967295-4294967295-18446744073709551615"},
      {"0-1-18446744073709551616", false, false,
       "0-2-6,1-1-2,4294967295-4294967295-18446744073709551615"},
      {"0--1-7", false, false, "0-2-6,1-1-2,4294967295-4294967295-18446744073709551615"},
  };
  // One position lives through all the rows, so their order matters. With 0-1-5 held, "0-2-6,
  // 1-1-2" replaces the entry of domain 0, server number included, because 6 beats 5, and adds
  // domain 1; the blank after the comma is accepted but not written back.
  GtidPosition p;
  for (const Case &c : steps) {
    SCOPED_TRACE(c.list);
    // Starts as true, so a merge that takes nothing, refused lists included, has to write false
    // itself.
    bool changed = true;
    EXPECT_EQ(c.ok, p.merge(c.list, &changed));
    EXPECT_EQ(c.changed, changed);
    EXPECT_EQ(c.after, Format(p));
  }
}

TEST(GtidPositionTest, DomainsBeyondTheRoomAreRefused) {
  GtidPosition p;
  bool changed = false;
  for (int d = 0; d < GtidPosition::MaxDomains; ++d)
    ASSERT_TRUE(p.merge((std::to_string(d) + "-1-1").c_str(), &changed));
  // The loop has used domains 0 to MaxDomains - 1, so 999 would need one more entry; the count
  // below shows that nothing was pushed out for it.
  EXPECT_FALSE(p.merge("999-1-1", &changed));
  EXPECT_EQ(size_t(GtidPosition::MaxDomains), p.count());
  // The longest position fits its text.
  char sz[GtidPosition::MaxText];
  p.format(sz, sizeof sz);
  EXPECT_EQ(0u, std::string(sz).find("0-1-1,1-1-1,"));
  EXPECT_NE(std::string::npos, std::string(sz).find(",63-1-1"));
}

TEST(ReplicaPositionTest, EachChangeRaisesTheGeneration) {
  ReplicaPosition *p = ReplicaPosition::create();
  ASSERT_NE(nullptr, p);
  char sz[GtidPosition::MaxText];
  // snapshot returns the generation that belongs to the text it copies.
  EXPECT_EQ(0u, p->snapshot(sz, sizeof sz));
  EXPECT_STREQ("", sz);
  EXPECT_TRUE(p->note("0-1-1"));
  EXPECT_TRUE(p->note("0-1-1"));  // the same write: no new generation
  // The result tells whether the list was accepted, not whether the position moved: the repeated
  // write above returns true, this one false, and both leave the generation at 1.
  EXPECT_FALSE(p->note("nonsense"));
  EXPECT_EQ(1u, p->generation());
  EXPECT_TRUE(p->note("0-1-2"));
  EXPECT_EQ(2u, p->snapshot(sz, sizeof sz));
  EXPECT_STREQ("0-1-2", sz);
  // create hands out the first reference and this is the second, so p must outlive the first
  // release and must not be touched after the second.
  p->addRef();
  p->release();
  p->release();  // the last reference: valgrind and ASan see it freed
}

TEST(KeptLoginTest, ThePasswordIsMaskedAndComesBackWhole) {
  // An empty password and none at all are different: "" has to come back as an empty string, null
  // as null.
  const char *passwords[] = {"s3cret-Pa55", "", nullptr};
  for (const char *password : passwords) {
    SCOPED_TRACE(password ? password : "(null)");
    KeptLogin login;
    ASSERT_TRUE(login.keep("app", password, nullptr));
    EXPECT_TRUE(login.kept());
    EXPECT_STREQ("app", login.user());
    EXPECT_EQ(nullptr, login.database());
    char *clear = login.password();
    if (password) {
      ASSERT_NE(nullptr, clear);
      EXPECT_STREQ(password, clear);
    } else {
      EXPECT_EQ(nullptr, clear);
    }
    // In the last round clear is null, so WipeText has to accept null as well.
    WipeText(clear);
    login.drop();
    EXPECT_FALSE(login.kept());
    EXPECT_EQ(nullptr, login.user());
    EXPECT_EQ(nullptr, login.password());
  }
}

}  // namespace
