/* Fixed-width scalar types, result codes, logical type codes and the value records that both host
 * interfaces share (the flat C interface and the driver object interface). Plain C; depends on
 * nothing but <stdint.h>. Layouts are a binary contract and are checked at compile time. */
#ifndef ZEL_ZELTYPES_H
#define ZEL_ZELTYPES_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define ZEL_EXPORT __attribute__((visibility("default")))
#else
#define ZEL_EXPORT
#endif

#ifdef __cplusplus
#define ZEL_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ZEL_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Widths of the original 64-bit platform: "long" is 32-bit, LONGP is pointer-sized. */
typedef int32_t ZELResult; /* 0 is success; the numbers below */
typedef int32_t SQLResult; /* the driver object interface's name for the same codes */
typedef int32_t BOOL32;
typedef int64_t LONGP;
typedef LONGP *pLONGP;
typedef uint64_t ULONGP;
typedef float FLOAT;
typedef double DFLOAT;
typedef uint8_t BYTE;

/* Result codes, the same numbers in both interfaces. Other non-zero values are passed through
 * unchanged from the client library. */
enum {
  ZEL_OK = 0,
  ZEL_ERR_NOMEMORY = 2,          /* not allocated, or output pointer missing */
  ZEL_ERR_INVALIDTYPE = 3,       /* the type does not allow this access */
  ZEL_ERR_INVALIDHNDL = 4,       /* missing handle or output pointer */
  ZEL_ERR_NOTSUPPORTED = 5,      /* operation or option not supported */
  ZEL_ERR_INVALIDTIME = 6,       /* invalid date or time */
  ZEL_ERR_INVALIDXLATION = 7,    /* value cannot be converted */
  ZEL_ERR_OUTOFRANGE = 8,        /* ordinal out of range */
  ZEL_ERR_INVALIDPARAM = 9,      /* invalid or missing argument */
  ZEL_ERR_EOF = 10,              /* no more rows */
  ZEL_ERR_CONNECTFAILED = 12,    /* connection to the server failed */
  ZEL_ERR_INVALIDLEN = 14,       /* value too long or of the wrong length */
  ZEL_ERR_NOCONNECTARGS = 21,    /* connecting without arguments is not supported */
  ZEL_ERR_NOTLOADED = 22,        /* library, function or entry not loaded or bound */
  ZEL_ERR_VERSIONMISMATCH = 28,  /* driver version is not "3.0" */
  ZEL_ERR_BADCOMMANDTYPE = 31,   /* unrecognised command type */
  ZEL_ERR_NOSCHEMA = 33,         /* no schema name to apply */
  ZEL_ERR_NODATABASE = 34,       /* property "Database" missing */
  ZEL_ERR_NOLIBRARYNAME = 35,    /* property "LibraryName" missing */
  ZEL_ERR_NOGETDRIVERFUNC = 36,  /* property "GetDriverFunc" missing */
  ZEL_ERR_NOVENDORLIB = 37,      /* property "VendorLibWin64" missing */
  ZEL_ERR_DBREADER_EOF = 100,    /* no more rows (built-in database reader) */
  ZEL_ERR_OPTIONTOOLONG = 101    /* option text too long for its field */
};

/* Logical data types of columns and parameters. */
enum {
  ltSTRING = 1,
  ltDATE = 2,
  ltBLOB = 3,
  ltBOOL = 4,
  ltINT16 = 5,
  ltINT32 = 6,
  ltDOUBLE = 7,
  ltBCD = 8,
  ltBYTES = 9,
  ltTIME = 10,
  ltVARBYTES = 15,
  ltINT64 = 18,
  ltTIMESTAMP = 24,
  ltWIDESTRING = 26,
  ltSINGLE = 27,
  ltINT8 = 28,
  ltUINT8 = 29,
  ltTIMESTAMPOFFSET = 36
};

/* Logical subtypes. */
enum {
  subNONE = 0,
  subMEMO = 22,     /* text blob */
  subBINARY = 23,   /* binary blob */
  subFIXED = 31,    /* fixed-length character column */
  subWIDEMEMO = 32  /* UTF-16 text blob */
};

/* Direction of a parameter; 32-bit in both interfaces. */
typedef enum STMTParamType {
  paramUNKNOWN = 0,
  paramIN = 1,
  paramOUT = 2,
  paramINOUT = 3,
  paramRET = 4
} STMTParamType;
ZEL_STATIC_ASSERT(sizeof(STMTParamType) == 4, "STMTParamType is 32-bit");

#pragma pack(push, 1)
/* Signed packed decimal: iPrecision digits (0..64), scale in the low 6 bits of iSignSpecialPlaces,
 * bit 7 the sign; iFraction holds 64 four-bit digits, most significant first. */
typedef struct FMTBcd {
  uint8_t iPrecision;
  uint8_t iSignSpecialPlaces;
  uint8_t iFraction[32];
} FMTBcd;
#pragma pack(pop)

typedef struct SQLLTIMESTAMP {
  int16_t year;
  uint16_t month;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint32_t fraction;
} SQLLTIMESTAMP;
typedef SQLLTIMESTAMP CTIMESTAMP;

typedef struct SQLLTIMESTAMPOFFSET {
  int16_t year;
  uint16_t month;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint32_t fraction;
  int16_t timezone_hour;
  int16_t timezone_minute;
} SQLLTIMESTAMPOFFSET;
typedef SQLLTIMESTAMPOFFSET CTIMESTAMPOFFSET;

ZEL_STATIC_ASSERT(sizeof(FMTBcd) == 34, "FMTBcd is 34 bytes");
ZEL_STATIC_ASSERT(sizeof(SQLLTIMESTAMP) == 16, "SQLLTIMESTAMP is 16 bytes");
ZEL_STATIC_ASSERT(sizeof(SQLLTIMESTAMPOFFSET) == 20, "SQLLTIMESTAMPOFFSET is 20 bytes");
ZEL_STATIC_ASSERT(offsetof(FMTBcd, iFraction) == 2, "FMTBcd digits at 2");
ZEL_STATIC_ASSERT(offsetof(SQLLTIMESTAMP, second) == 10 && offsetof(SQLLTIMESTAMP, fraction) == 12,
                  "SQLLTIMESTAMP layout");
ZEL_STATIC_ASSERT(offsetof(SQLLTIMESTAMPOFFSET, timezone_hour) == 16 &&
                      offsetof(SQLLTIMESTAMPOFFSET, timezone_minute) == 18,
                  "SQLLTIMESTAMPOFFSET layout");
ZEL_STATIC_ASSERT(sizeof(unsigned short) == 2, "wide text is 16-bit units");

#endif
