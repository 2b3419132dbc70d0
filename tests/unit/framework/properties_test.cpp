// Property lookups over the host's name/value arrays, and the name constants the system compares
// against.
#include <gtest/gtest.h>

#include <string>

#include "ZELConst.h"
#include "fwtest.h"

namespace {

// Entry i of keys names entry i of values, and the properties object is built over these two
// parallel arrays. Among the ten entries are two names that differ only in case, a null name that
// has a value, and a name whose value is null.
class PropertiesTest : public ::testing::Test {
 protected:
  // The order matters: the first test expects Host at index 1 and NullValue at index 8. A new
  // entry belongs at the end, in both arrays, and the count given to properties must grow with it.
  unsigned short* keys[10] = {W(u"libraryname"), W(u"Host"),  W(u"HOST"),    nullptr,
                              W(u"Flag"),        W(u"Port"),  W(u"Neg"),     W(u"Bad"),
                              W(u"NullValue"),   W(u"Plain")};
  unsigned short* values[10] = {W(u"libzel.so"), W(u"first"), W(u"second"), W(u"orphan"),
                                W(u"TRUE"),      W(u"12abc"), W(u"-5"),     W(u"abc"),
                                nullptr,         W(u"yes")};
  // Declared before properties, which is built with its address, so the error is constructed first
  // and destroyed last.
  ZELError error;
  ZELProperties properties{10, keys, values, 0, nullptr, &error};
};

// Each name is asked twice, once for its index and once for its value, because a null value alone
// is ambiguous. NullValue is found at index 8 and still yields null, while Missing yields null
// with index -1. Hos shows that the beginning of a name is no match.
TEST_F(PropertiesTest, FindIgnoresAsciiCaseAndFirstMatchWins) {
  struct Case {
    const char16_t* name;
    int32_t index;
    const char16_t* value;  // null: no value
  } cases[] = {
      {u"LibraryName", 0, u"libzel.so"},
      {u"LIBRARYNAME", 0, u"libzel.so"},
      {u"host", 1, u"first"},   // Host and HOST both match; the first wins
      {u"orphan", -1, nullptr},  // the null-named entry is never matched
      {u"NullValue", 8, nullptr},
      {u"Missing", -1, nullptr},
      {u"Hos", -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.name)));
    EXPECT_EQ(c.index, properties.find(W(c.name)));
    unsigned short* value = properties.getWideString(W(c.name));
    if (c.value) {
      EXPECT_EQ(c.value, S(value));
    } else {
      EXPECT_EQ(nullptr, value);
    }
  }
}

// The lookup ignores case, but the failure code is chosen by the exact name asked. Neither
// Database nor database is in the arrays, yet the first gives ZEL_ERR_NODATABASE and the second
// the general ZEL_ERR_INVALIDPARAM.
TEST_F(PropertiesTest, RequiredLookupReportsTheMissingNamesCode) {
  struct Case {
    const unsigned short* name;
    ZELResult result;
  } cases[] = {
      {ZELPropertyNames::LIBRARY_NAME, 0},
      {ZELPropertyNames::DATABASE, ZEL_ERR_NODATABASE},
      {ZELPropertyNames::GET_DRIVER_FUNC, ZEL_ERR_NOGETDRIVERFUNC},
      {ZELPropertyNames::VENDOR_LIBWIN64, ZEL_ERR_NOVENDORLIB},
      {W(u"NullValue"), ZEL_ERR_INVALIDPARAM},  // present with a null value counts as missing
      {W(u"Role"), ZEL_ERR_INVALIDPARAM},
      {W(u"database"), ZEL_ERR_INVALIDPARAM},   // the code follows the exact spelling asked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(S(c.name)));
    // Starts non-null, so the null expected after a failure proves that the call cleared the
    // caller's pointer.
    unsigned short* value = W(u"untouched?");
    EXPECT_EQ(c.result, properties.getRequiredWideString(c.name, &value));
    if (c.result == 0) {
      EXPECT_EQ(u"libzel.so", S(value));
    } else {
      EXPECT_EQ(nullptr, value);
    }
  }
  // The six failing lookups all shared this error object. Callers have only the returned code to
  // go by.
  EXPECT_EQ(0, error.errorLength) << "no message is recorded";
}

// A missing name reads as -1, but a name that is present with null or with text that is no number
// reads as 0.
TEST_F(PropertiesTest, NumbersAndTruth) {
  EXPECT_EQ(-1, properties.getInt32(W(u"Missing")));
  // The value is "12abc": the leading digits count and the rest is ignored. The name is found
  // although it is stored as Port.
  EXPECT_EQ(12, properties.getInt32(W(u"port")));
  EXPECT_EQ(-5, properties.getInt32(W(u"Neg")));
  EXPECT_EQ(0, properties.getInt32(W(u"Bad")));
  EXPECT_EQ(0, properties.getInt32(W(u"NullValue")));

  EXPECT_EQ(1, properties.isTrue(W(u"flag")));
  EXPECT_EQ(0, properties.isTrue(W(u"Plain")));
  EXPECT_EQ(0, properties.isTrue(W(u"Missing")));
  EXPECT_EQ(0, properties.isTrue(W(u"NullValue")));

  // Only the whole word true counts, in upper, lower or mixed case. The texts 1 and yes are false,
  // and so is truex, which merely begins with the word.
  struct Case {
    const char16_t* value;
    int32_t isTrue;
  } words[] = {{u"true", 1}, {u"TRUE", 1}, {u"True", 1}, {u"1", 0},
               {u"yes", 0},  {u"truex", 0}, {u"", 0}};
  for (const Case& c : words) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.value)));
    EXPECT_EQ(c.isTrue, ZELProperties::isValueTrue(W(c.value)));
  }
  // Null is accepted here and is false, the same answer isTrue gives for a missing name.
  EXPECT_EQ(0, ZELProperties::isValueTrue(nullptr));
}

// These texts are matched against names that come from outside, so a changed letter breaks a
// lookup without a compile error. Some do not follow their identifier: QUOTE_CHARACTER_ENABLED is
// QuoteCharEnabled, and DATABASE is Database as a property but GetDatabase as a metadata type.
TEST(NameConstantsTest, Values) {
  struct Case {
    const unsigned short* constant;
    const char16_t* text;
  } cases[] = {
      {ZELPropertyNames::GET_DRIVER_FUNC, u"GetDriverFunc"},
      {ZELPropertyNames::VENDOR_LIB, u"VendorLib"},
      {ZELPropertyNames::VENDOR_LIBWIN64, u"VendorLibWin64"},
      {ZELPropertyNames::VENDOR_LIBOSX, u"VendorLibOsx"},
      {ZELPropertyNames::ERROR_RESOURCE_FILE, u"ErrorResourceFile"},
      {ZELPropertyNames::LIBRARY_NAME, u"LibraryName"},
      {ZELPropertyNames::LIBRARY_NAMEOSX, u"LibraryNameOsx"},
      {ZELPropertyNames::DRIVER, u"Driver"},
      {ZELPropertyNames::HOST, u"Host"},
      {ZELPropertyNames::PORT, u"Port"},
      {ZELPropertyNames::DATABASE, u"Database"},
      {ZELPropertyNames::USER_NAME, u"UserName"},
      {ZELPropertyNames::PASSWORD, u"Password"},
      {ZELPropertyNames::ROLE, u"Role"},
      {ZELPropertyNames::ISOLATION_LEVEL, u"IsolationLevel"},
      {ZELPropertyNames::MAX_BLOB_SIZE, u"MaxBlobSize"},
      {ZELPropertyNames::PRODUCT_NAME, u"ProductName"},
      {ZELPropertyNames::PRODUCT_VERSION, u"ProductVersion"},
      {ZELPropertyNames::UNICODE_ENCODING, u"UnicodeEncoding"},
      {ZELPropertyNames::QUOTE_CHARACTER_ENABLED, u"QuoteCharEnabled"},
      {ZELPropertyNames::DRIVER_DATA_TYPES, u"DriverDataTypes"},
      {ZELPropertyNames::SUPPORTS_PARAMETER_METADATA, u"SupportsParameterMetaData"},
      {ZELPropertyNames::SEP, u"SEP"},
      {ZELMetaDataTypeNames::DATABASE, u"GetDatabase"},
      {ZELMetaDataTypeNames::DATA_TYPES, u"GetDataTypes"},
      {ZELMetaDataTypeNames::TABLES, u"GetTables"},
      {ZELMetaDataTypeNames::COLUMNS, u"GetColumns"},
      {ZELMetaDataTypeNames::PRIMARY_KEYS, u"GetPrimaryKeys"},
      {ZELMetaDataTypeNames::PRIMARY_KEY_COLUMNS, u"GetPrimaryKeyColumns"},
      {ZELMetaDataTypeNames::FOREIGN_KEYS, u"GetForeignKeys"},
      {ZELMetaDataTypeNames::FOREIGN_KEY_COLUMNS, u"GetForeignKeyColumns"},
      {ZELMetaDataTypeNames::INDEXES, u"GetIndexes"},
      {ZELMetaDataTypeNames::INDEX_COLUMNS, u"GetIndexColumns"},
      {ZELMetaDataTypeNames::PACKAGES, u"GetPackages"},
      {ZELMetaDataTypeNames::PROCEDURES, u"GetProcedures"},
      {ZELMetaDataTypeNames::PROCEDURE_PARAMETERS, u"GetProcedureParameters"},
      {ZELMetaDataTypeNames::USERS, u"GetUsers"},
      {ZELMetaDataFilterNames::TABLE, u"Table"},
      {ZELTableTypeNames::TABLE, u"Table"},
      {ZELTableTypeNames::VIEW, u"View"},
      {ZELTableTypeNames::SYSTEM_TABLE, u"SystemTable"},
      {ZELTableTypeNames::SYNONYM, u"Synonym"},
      {ZELTableTypeNames::TEMP_TABLE, u"TempTable"},
      {ZELTableTypeNames::LOCAL, u"Local"},
      {TRUE_WCHAR, u"true"},
      {FALSE_WCHAR, u"false"},
      {REPEATABLE_READ, u"RepeatableRead"},
      {DIRTY_READ, u"DirtyRead"},
      {CUSTOM, u"Custom"},
      {ZELSQL, u"Zel.SQL"},
      {ZELTABLE, u"Zel.Table"},
      {ZELSTOREDPROCEDURE, u"Zel.StoredProcedure"},
      {ZELMETADATA, u"ZEL.MetaData"},
  };
  for (const Case& c : cases) {
    // Both sides become strings first, so the characters are compared and not the addresses of the
    // constants.
    EXPECT_EQ(std::u16string(c.text), S(c.constant));
  }
}

}  // namespace
