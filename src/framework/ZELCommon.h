// The objects behind every flat-interface handle: the zero-filling allocation root, the abstract
// interface classes with their operations in table order, the error record, column and parameter
// descriptions, and the error-carrying bases the adapters derive from. Depends on zel/zel.h and
// the text utilities only.
//
// Owned texts and buffers of these records (names, data, placeholder buffers) are malloc'd and
// released with free. The interface classes have no virtual destructor: an object is destroyed
// only by its own close(), which a concrete class implements as "release, destroy, free".
#pragma once

#include <cstddef>
#include <cstdint>

#include "zel/zel.h"

// Storage of every framework object comes zero-filled, so fields a constructor does not set read
// as zero. The deletes only hand the storage back to the global ones; they exist so that the
// compiler sees matching pairs.
class ZELObject {
 public:
  static void* operator new(size_t size);
  static void* operator new[](size_t size);
  static void operator delete(void* storage) noexcept;
  static void operator delete[](void* storage) noexcept;
};

// ---- Abstract interface classes: the exports call these operations, one per export ----

class ZELBase {
 public:
  virtual ZELResult getErrorMessageLength(ZELResult lastErrorCode, int32_t* length) = 0;  // 0
  virtual ZELResult getErrorMessage(ZELResult lastErrorCode, unsigned short* errorMessage) = 0;
  virtual ZELResult close() = 0;  // 2

 protected:
  ZELBase() = default;
  ~ZELBase() = default;
};

class ZELRow : public ZELBase {
 public:
  virtual ZELResult getString(int32_t ordinal, char* value, BOOL32* isNull) = 0;  // 3
  virtual ZELResult getWideString(int32_t ordinal, unsigned short* value, BOOL32* isNull) = 0;
  virtual ZELResult getBoolean(int32_t ordinal, BOOL32* value, BOOL32* isNull) = 0;  // 5
  virtual ZELResult getUInt8(int32_t ordinal, unsigned char* value, BOOL32* isNull) = 0;
  virtual ZELResult getInt8(int32_t ordinal, char* value, BOOL32* isNull) = 0;
  virtual ZELResult getInt16(int32_t ordinal, short* value, BOOL32* isNull) = 0;
  virtual ZELResult getInt32(int32_t ordinal, int32_t* value, BOOL32* isNull) = 0;
  virtual ZELResult getInt64(int32_t ordinal, int64_t* value, BOOL32* isNull) = 0;  // 10
  virtual ZELResult getSingle(int32_t ordinal, FLOAT* value, BOOL32* isNull) = 0;
  virtual ZELResult getDouble(int32_t ordinal, DFLOAT* value, BOOL32* isNull) = 0;
  virtual ZELResult getBcd(int32_t ordinal, FMTBcd* value, BOOL32* isNull) = 0;
  virtual ZELResult getTimeStamp(int32_t ordinal, SQLLTIMESTAMP* value, BOOL32* isNull) = 0;
  virtual ZELResult getTimeStampOffset(int32_t ordinal, SQLLTIMESTAMPOFFSET* value,
                                       BOOL32* isNull) = 0;  // 15
  virtual ZELResult getTime(int32_t ordinal, int32_t* value, BOOL32* isNull) = 0;
  virtual ZELResult getDate(int32_t ordinal, int32_t* value, BOOL32* isNull) = 0;
  virtual ZELResult getLength(int32_t ordinal, int64_t* length, BOOL32* isNull) = 0;
  virtual ZELResult getBinary(int32_t ordinal, BYTE* value, BOOL32* isNull) = 0;
  virtual ZELResult getBytes(int32_t ordinal, int64_t blobOffset, BYTE* value,
                             int64_t valueOffset, int64_t length, int64_t* returnLength,
                             BOOL32* isNull) = 0;  // 20
  // Writes nothing unless a class has type names to tell.
  virtual ZELResult getObjectTypeName(int32_t ordinal, unsigned short* value, int32_t maxLength);

 protected:
  ZELRow() = default;
  ~ZELRow() = default;
};

class ZELWritableRow : public ZELRow {
 public:
  virtual ZELResult setNull(int32_t ordinal) = 0;  // 22
  virtual ZELResult setString(int32_t ordinal, char* value, int64_t length) = 0;
  virtual ZELResult setWideString(int32_t ordinal, unsigned short* value, int64_t length) = 0;
  virtual ZELResult setBoolean(int32_t ordinal, BOOL32 value) = 0;  // 25
  virtual ZELResult setUInt8(int32_t ordinal, unsigned char value) = 0;
  virtual ZELResult setInt8(int32_t ordinal, char value) = 0;
  virtual ZELResult setInt16(int32_t ordinal, short value) = 0;
  virtual ZELResult setInt32(int32_t ordinal, int32_t value) = 0;
  virtual ZELResult setInt64(int32_t ordinal, int64_t value) = 0;  // 30
  virtual ZELResult setSingle(int32_t ordinal, FLOAT value) = 0;
  virtual ZELResult setDouble(int32_t ordinal, DFLOAT value) = 0;
  virtual ZELResult setBcd(int32_t ordinal, FMTBcd* value) = 0;
  virtual ZELResult setTimeStamp(int32_t ordinal, SQLLTIMESTAMP* value) = 0;
  virtual ZELResult setTimeStampOffset(int32_t ordinal, SQLLTIMESTAMPOFFSET* value) = 0;  // 35
  virtual ZELResult setTime(int32_t ordinal, int32_t value) = 0;
  virtual ZELResult setDate(int32_t ordinal, int32_t value) = 0;
  virtual ZELResult setBytes(int32_t ordinal, int64_t blobOffset, BYTE* value,
                             int64_t valueOffset, int64_t length) = 0;
  virtual ZELResult setBinary(int32_t ordinal, void* value, int64_t length) = 0;  // 39

 protected:
  ZELWritableRow() = default;
  ~ZELWritableRow() = default;
};

class ZELParameterRow : public ZELWritableRow {
 public:
  virtual ZELResult setParameterType(int32_t ordinal, unsigned short* parameterName,
                                     int32_t childPosition, STMTParamType parameterType,
                                     int32_t zelType, int32_t subType, int64_t size,
                                     int64_t maxPrecision, int32_t maxScale) = 0;  // 40

 protected:
  ZELParameterRow() = default;
  ~ZELParameterRow() = default;
};

class ZELReader : public ZELRow {
 public:
  virtual ZELResult getColumnCount(int32_t* columnCount) = 0;  // 22
  virtual ZELResult getColumnMetadata(int32_t ordinal, unsigned short* columnName,
                                      int32_t* zelType, int32_t* subType, int32_t* length,
                                      int32_t* precision, int32_t* scale, int32_t* flags) = 0;
  virtual ZELResult next() = 0;  // 24: 0 while a row is available

 protected:
  ZELReader() = default;
  ~ZELReader() = default;
};

class ZELCommand : public ZELBase {
 public:
  virtual ZELResult createParameterRow(ZELParameterRow** returnParameterRow) = 0;  // 3
  virtual ZELResult prepare(unsigned short* commandText, int32_t count) = 0;
  virtual ZELResult execute(ZELReader** reader) = 0;  // 5
  virtual ZELResult executeImmediate(unsigned short* commandText, ZELReader** reader) = 0;
  virtual ZELResult getNextReader(ZELReader** reader) = 0;
  virtual ZELResult getRowsAffected(int64_t* rows) = 0;
  virtual ZELResult setMaxBlobSize(int64_t maxBlobSize) = 0;
  virtual ZELResult setRowSetSize(int64_t maxRows) = 0;  // 10
  virtual ZELResult getParameterCount(int32_t* parameterCount) = 0;
  virtual ZELResult getParameterType(int32_t ordinal, int32_t* zelType, int32_t* zelSubType,
                                     int64_t* size, int64_t* precision, int32_t* scale,
                                     BOOL32* nullable) = 0;  // 12
  // Batches, after the slots above so that theirs keep their numbers. addBatch keeps the
  // parameter row's current values as one more set; executeBatch runs every kept set and forgets
  // them; clearBatch forgets them unrun.
  virtual ZELResult addBatch() = 0;  // 13
  virtual ZELResult executeBatch(int64_t* rowsAffected, int64_t* setsDone) = 0;
  virtual ZELResult clearBatch() = 0;  // 15
  // A vendor property of the command, as ZELConnection::getVendorProperty for a connection.
  virtual ZELResult getVendorProperty(unsigned short* name, unsigned short* value,
                                      int32_t maxLength) = 0;

 protected:
  ZELCommand() = default;
  ~ZELCommand() = default;
};

class ZELConnection : public ZELBase {
 public:
  virtual ZELResult connect(int32_t count, unsigned short** names, unsigned short** values) = 0;
  virtual ZELResult disconnect() = 0;  // 4
  virtual ZELResult setCallback(void* callbackHandle, ZELCallback callback) = 0;
  virtual ZELResult createCommand(unsigned short* commandType, ZELCommand** command) = 0;
  virtual ZELResult beginTransaction(ZELTransactionHandle* handle, int32_t isolationLevel) = 0;
  virtual ZELResult commit(ZELTransactionHandle handle) = 0;  // 8
  virtual ZELResult rollback(ZELTransactionHandle handle) = 0;
  virtual ZELResult getIsolation(int32_t* isolation) = 0;  // 10
  virtual ZELResult getVendorProperty(unsigned short* name, unsigned short* value,
                                      int32_t maxLength) = 0;

 protected:
  ZELConnection() = default;
  ~ZELConnection() = default;
};

class ZELDriver : public ZELBase {
 public:
  virtual ZELResult createConnection(ZELConnection** connection) = 0;  // 3
  virtual ZELResult getVersion(unsigned short* version, int32_t maxLength) = 0;

 protected:
  ZELDriver() = default;
  ~ZELDriver() = default;
};

// ---- Error record ----

// The last error code an object returned and its message. The host reads the message in two
// calls (length, then text); reading it clears the pending code, so the next read finds nothing.
class ZELError : public ZELObject {
 public:
  ZELError();
  ~ZELError();
  ZELError(const ZELError&) = delete;
  ZELError& operator=(const ZELError&) = delete;

  // Keeps the code and a copy of the message (null: empty) and returns the code, so a caller can
  // record and return in one statement.
  ZELResult setError(int32_t errorCode, const unsigned short* newErrorMessage);
  // lastErrorCode is this record's: *length = message length, result lastErrorCode. Otherwise
  // *length = 0, result 0 (the caller may then ask someone else).
  ZELResult getErrorMessageLength(ZELResult lastErrorCode, int32_t* length);
  // lastErrorCode is this record's: copies the message and a terminator, clears the pending code,
  // returns lastErrorCode. Otherwise writes an empty text and returns 0.
  ZELResult getErrorMessage(ZELResult lastErrorCode, unsigned short* errorMessage);

  int32_t errorCode;      // 0 when none is pending
  int32_t storageLength;  // capacity of errorMessage in units, beyond which one unit is spare
  int32_t errorLength;    // units of the stored message, no terminator
  unsigned short* errorMessage;  // not terminated; null until a message needs storage
};

// ---- Column descriptions ----

class ZELColumn : public ZELObject {
 public:
  ZELColumn() = default;
  // A column named by constant text: the name is kept as given, never freed, and the flags get
  // ZEL_COLUMN_STATICNAME.
  ZELColumn(const unsigned short* name, int32_t zelType, int32_t length, int32_t precision,
            int32_t flags);
  ~ZELColumn();
  ZELColumn(const ZELColumn&) = delete;
  ZELColumn& operator=(const ZELColumn&) = delete;

  int32_t ordinal{};
  unsigned short* columnName{};  // owned unless columnFlags has ZEL_COLUMN_STATICNAME
  unsigned short* tableName{};   // owned
  BYTE* data{};                  // owned
  int32_t zelType{};
  int32_t zelSubType{};
  int32_t zelPrecision{};
  int32_t zelScale{};
  int32_t zelLength{};
  uint32_t columnFlags{};  // ZEL_COLUMN_* bits
  int32_t vendorType{};
  int32_t vendorPrecision{};
  int32_t vendorScale{};
  int32_t offset{};
  int32_t nullOffset{};
};

class ZELColumnList : public ZELObject {
 public:
  // count new all-zero columns, owned by the list.
  explicit ZELColumnList(int32_t count);
  // Borrows the caller's array: the list frees neither it nor its columns.
  ZELColumnList(int32_t count, ZELColumn** columns);
  ~ZELColumnList();
  ZELColumnList(const ZELColumnList&) = delete;
  ZELColumnList& operator=(const ZELColumnList&) = delete;

  // 0 and *column for 0 <= ordinal < columnCount; otherwise records ZEL_ERR_OUTOFRANGE with an
  // empty message in error and returns it.
  ZELResult getColumn(int32_t ordinal, ZELColumn** column, ZELError* error);

  int32_t cloned;  // non-zero: columns are borrowed
  int32_t columnCount;
  ZELColumn** columns;
};

// ---- Parameter descriptions ----

class ZELParameter : public ZELObject {
 public:
  ZELParameter();
  ~ZELParameter();
  ZELParameter(const ZELParameter&) = delete;
  ZELParameter& operator=(const ZELParameter&) = delete;

  // data as UTF-16 text; null when never set.
  unsigned short* getDataAsString();
  // Replaces data by a copy of value with its terminator; null stores an empty text.
  void setDataAsString(const unsigned short* value);

  int32_t ordinal{};  // low 16 bits of the ordinal described
  unsigned short* name{};  // owned; null until named
  STMTParamType paramType{};
  int32_t zelType{};
  int32_t zelSubType{};
  int32_t vendorType{};
  int32_t maxPrecision{};
  int32_t maxScale{};
  BYTE* data{};  // owned
  int32_t ind{};
  int32_t bound{};
  int32_t childPosition{};
  BOOL32 fixedSize{};  // the type has a fixed byte size
  int32_t size{};      // byte size of the value
  int32_t nullBufferSize{};
  BYTE* nullBuffer{};  // owned, zero-filled: the value bound for output and null parameters
};

// A list of parameter descriptions that only grows.
class ZELParameters : public ZELObject {
 public:
  ZELParameters();
  ~ZELParameters();
  ZELParameters(const ZELParameters&) = delete;
  ZELParameters& operator=(const ZELParameters&) = delete;

  int32_t getSize();
  // No bounds check: callers stay below getSize().
  ZELParameter* getParameter(int index);
  // First entry of that exact name, or null. An entry never named matches any name.
  ZELParameter* getParameter(const unsigned short* name);
  // Appends empty entries up to newSize; never shrinks.
  void resize(int32_t newSize);

  int32_t size;
  ZELParameter** parameters;  // owned, with the entries
};

// ---- Error-carrying bases of the concrete objects ----
// Slots 0 to 2 belong to the concrete classes (CommonReader answers 0 and 1 itself), which
// consult their own error record first.

class CommonDriver : public ZELObject, public ZELDriver {
 public:
  CommonDriver();
  ~CommonDriver();

  ZELError error;
};

class CommonConnection : public ZELObject, public ZELConnection {
 public:
  CommonConnection();
  ~CommonConnection();

  ZELError error;
};

class CommonParameterRow;

class CommonCommand : public ZELObject, public ZELCommand {
 public:
  CommonCommand();
  ~CommonCommand();

  // No further results: ZEL_ERR_NOTSUPPORTED, *reader untouched.
  ZELResult getNextReader(ZELReader** reader) override;
  // No batches: ZEL_ERR_NOTSUPPORTED, nothing written.
  ZELResult addBatch() override;
  ZELResult executeBatch(int64_t* rowsAffected, int64_t* setsDone) override;
  ZELResult clearBatch() override;
  // No vendor properties: ZEL_ERR_NOTSUPPORTED, an empty value (when maxLength leaves room).
  ZELResult getVendorProperty(unsigned short* name, unsigned short* value,
                              int32_t maxLength) override;

  ZELError error;
  int32_t parameterCount;
  CommonParameterRow* parameterRow;
  ZELColumnList* columnList;  // of the current result
};

// Answers column questions from columnList; a value getter not replaced answers 0, with the null
// flag as each default says.
class CommonReader : public ZELObject, public ZELReader {
 public:
  CommonReader();
  ~CommonReader();

  ZELResult getErrorMessageLength(ZELResult lastErrorCode, int32_t* length) override;
  ZELResult getErrorMessage(ZELResult lastErrorCode, unsigned short* errorMessage) override;

  // Write nothing at all.
  ZELResult getString(int32_t ordinal, char* value, BOOL32* isNull) override;
  ZELResult getWideString(int32_t ordinal, unsigned short* value, BOOL32* isNull) override;
  ZELResult getInt64(int32_t ordinal, int64_t* value, BOOL32* isNull) override;
  // Report not null, leave the value.
  ZELResult getBoolean(int32_t ordinal, BOOL32* value, BOOL32* isNull) override;
  ZELResult getUInt8(int32_t ordinal, unsigned char* value, BOOL32* isNull) override;
  ZELResult getInt8(int32_t ordinal, char* value, BOOL32* isNull) override;
  ZELResult getInt16(int32_t ordinal, short* value, BOOL32* isNull) override;
  ZELResult getInt32(int32_t ordinal, int32_t* value, BOOL32* isNull) override;
  ZELResult getSingle(int32_t ordinal, FLOAT* value, BOOL32* isNull) override;
  ZELResult getDouble(int32_t ordinal, DFLOAT* value, BOOL32* isNull) override;
  // Report null, leave the value.
  ZELResult getBcd(int32_t ordinal, FMTBcd* value, BOOL32* isNull) override;
  ZELResult getTimeStamp(int32_t ordinal, SQLLTIMESTAMP* value, BOOL32* isNull) override;
  ZELResult getTimeStampOffset(int32_t ordinal, SQLLTIMESTAMPOFFSET* value,
                               BOOL32* isNull) override;
  ZELResult getTime(int32_t ordinal, int32_t* value, BOOL32* isNull) override;
  ZELResult getDate(int32_t ordinal, int32_t* value, BOOL32* isNull) override;
  ZELResult getLength(int32_t ordinal, int64_t* length, BOOL32* isNull) override;
  ZELResult getBinary(int32_t ordinal, BYTE* value, BOOL32* isNull) override;
  ZELResult getBytes(int32_t ordinal, int64_t blobOffset, BYTE* value, int64_t valueOffset,
                     int64_t length, int64_t* returnLength, BOOL32* isNull) override;

  ZELResult getColumnCount(int32_t* columnCount) override;
  // columnName needs room for the name and its terminator. An ordinal outside the list gives
  // ZEL_ERR_OUTOFRANGE (recorded, empty message) and writes nothing.
  ZELResult getColumnMetadata(int32_t ordinal, unsigned short* columnName, int32_t* zelType,
                              int32_t* subType, int32_t* length, int32_t* precision,
                              int32_t* scale, int32_t* flags) override;

  ZELError error;
  ZELColumnList* columnList;  // owner decided by the concrete reader
  CommonCommand* command;     // the command that produced the reader, if any
};

// Keeps one description per parameter and funnels every typed getter into getBinary and every
// typed setter into setBinary with the value's byte size; a concrete row supplies the raw
// transfer, which answers ZEL_ERR_NOTSUPPORTED here.
class CommonParameterRow : public ZELObject, public ZELParameterRow {
 public:
  CommonParameterRow();
  ~CommonParameterRow();

  ZELParameters* getParameterList() { return &parameterTypes; }

  ZELResult getString(int32_t ordinal, char* value, BOOL32* isNull) override;
  ZELResult getWideString(int32_t ordinal, unsigned short* value, BOOL32* isNull) override;
  ZELResult getBoolean(int32_t ordinal, BOOL32* value, BOOL32* isNull) override;
  ZELResult getUInt8(int32_t ordinal, unsigned char* value, BOOL32* isNull) override;
  ZELResult getInt8(int32_t ordinal, char* value, BOOL32* isNull) override;
  ZELResult getInt16(int32_t ordinal, short* value, BOOL32* isNull) override;
  ZELResult getInt32(int32_t ordinal, int32_t* value, BOOL32* isNull) override;
  ZELResult getInt64(int32_t ordinal, int64_t* value, BOOL32* isNull) override;
  ZELResult getSingle(int32_t ordinal, FLOAT* value, BOOL32* isNull) override;
  ZELResult getDouble(int32_t ordinal, DFLOAT* value, BOOL32* isNull) override;
  ZELResult getBcd(int32_t ordinal, FMTBcd* value, BOOL32* isNull) override;
  ZELResult getTimeStamp(int32_t ordinal, SQLLTIMESTAMP* value, BOOL32* isNull) override;
  ZELResult getTimeStampOffset(int32_t ordinal, SQLLTIMESTAMPOFFSET* value,
                               BOOL32* isNull) override;
  ZELResult getTime(int32_t ordinal, int32_t* value, BOOL32* isNull) override;
  ZELResult getDate(int32_t ordinal, int32_t* value, BOOL32* isNull) override;
  ZELResult getLength(int32_t ordinal, int64_t* length, BOOL32* isNull) override;
  ZELResult getBinary(int32_t ordinal, BYTE* value, BOOL32* isNull) override;
  ZELResult getBytes(int32_t ordinal, int64_t blobOffset, BYTE* value, int64_t valueOffset,
                     int64_t length, int64_t* returnLength, BOOL32* isNull) override;

  ZELResult setNull(int32_t ordinal) override;
  ZELResult setString(int32_t ordinal, char* value, int64_t length) override;
  ZELResult setWideString(int32_t ordinal, unsigned short* value, int64_t length) override;
  ZELResult setBoolean(int32_t ordinal, BOOL32 value) override;
  ZELResult setUInt8(int32_t ordinal, unsigned char value) override;
  ZELResult setInt8(int32_t ordinal, char value) override;
  ZELResult setInt16(int32_t ordinal, short value) override;
  ZELResult setInt32(int32_t ordinal, int32_t value) override;
  ZELResult setInt64(int32_t ordinal, int64_t value) override;
  ZELResult setSingle(int32_t ordinal, FLOAT value) override;
  ZELResult setDouble(int32_t ordinal, DFLOAT value) override;
  ZELResult setBcd(int32_t ordinal, FMTBcd* value) override;
  ZELResult setTimeStamp(int32_t ordinal, SQLLTIMESTAMP* value) override;
  ZELResult setTimeStampOffset(int32_t ordinal, SQLLTIMESTAMPOFFSET* value) override;
  ZELResult setTime(int32_t ordinal, int32_t value) override;
  ZELResult setDate(int32_t ordinal, int32_t value) override;
  // Passes length bytes from value + blobOffset; valueOffset is not used.
  ZELResult setBytes(int32_t ordinal, int64_t blobOffset, BYTE* value, int64_t valueOffset,
                     int64_t length) override;
  ZELResult setBinary(int32_t ordinal, void* value, int64_t length) override;

  // Describes parameter ordinal, growing the list to reach it. The byte size and the zero-filled
  // placeholder are fixed at a parameter's first description. 0, or ZEL_ERR_OUTOFRANGE for an
  // ordinal outside 0..65534 (the driver numbers parameters in 16 bits).
  ZELResult setParameterType(int32_t ordinal, unsigned short* parameterName,
                             int32_t childPosition, STMTParamType parameterType,
                             int32_t zelType, int32_t subType, int64_t size,
                             int64_t maxPrecision, int32_t maxScale) override;

  // Slot 41: declares output parameters to the driver before an execution.
  virtual ZELResult clearOutParameters() = 0;

  ZELError error;
  ZELParameters parameterTypes;
};
