// Bodies of the framework objects declared in ZELCommon.h.
#include "ZELCommon.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "wideutils.h"

namespace {

// Reuse the message buffer unless it is too small or more than this many units too large.
constexpr int64_t kErrorSlack = 64;

// The object interface numbers parameters 1..65535 in 16 bits.
constexpr int32_t kMaxParameterOrdinal = 65534;

// Returns a terminated copy that the caller owns and must release with free, not delete[]. Three
// units of text take (3 + 1) * 2 = 8 bytes. Null text gives an empty string, which relies on
// WCHARLen accepting null. The result is null when malloc fails, as malloc does not throw.
unsigned short* copyWide(const unsigned short* text) {
  size_t bytes = (static_cast<size_t>(WCHARLen(text)) + 1) * sizeof(unsigned short);
  auto* copy = static_cast<unsigned short*>(malloc(bytes));
  if (copy) {
    if (text) {
      memcpy(copy, text, bytes);
    } else {
      copy[0] = 0;
    }
  }
  return copy;
}

// Byte size of the types whose values have one; 0 for the others.
int32_t fixedSizeOf(int32_t zelType) {
  // The record types use sizeof so that the answer follows their layout. setParameterType reads 0
  // as "no fixed size", so a type added here stops taking its size from the host.
  switch (zelType) {
    case ltDATE: return 4;
    case ltBOOL: return 2;
    case ltINT16: return 2;
    case ltINT32: return 4;
    case ltDOUBLE: return 8;
    case ltBCD: return static_cast<int32_t>(sizeof(FMTBcd));
    case ltTIME: return 4;
    case ltINT64: return 8;
    case ltTIMESTAMP: return static_cast<int32_t>(sizeof(SQLLTIMESTAMP));
    case ltSINGLE: return 4;
    case ltINT8: return 1;
    default: return 0;
  }
}

// Size and placeholder of a type without a fixed size, until the host gives a size.
constexpr int32_t kVariableDefaultSize = 8;

}  // namespace

// ---- ZELObject ----

void* ZELObject::operator new(size_t size) {
  // The global operator new throws on failure, so memset gets a valid block. The clearing belongs
  // to heap allocation: an object on the stack or embedded in another one gets it only as part of
  // its owner's block.
  void* storage = ::operator new(size);
  memset(storage, 0, size);
  return storage;
}

void* ZELObject::operator new[](size_t size) {
  void* storage = ::operator new[](size);
  memset(storage, 0, size);
  return storage;
}

// Pairs with the global operator new used above. Text and data buffers come from malloc or calloc
// instead and go back through free; the two must not be mixed.
void ZELObject::operator delete(void* storage) noexcept { ::operator delete(storage); }

void ZELObject::operator delete[](void* storage) noexcept { ::operator delete[](storage); }

ZELResult ZELRow::getObjectTypeName(int32_t, unsigned short*, int32_t) { return ZEL_OK; }

// ---- ZELError ----

ZELError::ZELError() : errorCode(0), storageLength(0), errorLength(0), errorMessage(nullptr) {}

ZELError::~ZELError() { free(errorMessage); }

// Returns the code it was given, so callers can record and return an error in one statement. The
// text is copied, and a null message stores the code with no text.
ZELResult ZELError::setError(int32_t newErrorCode, const unsigned short* newErrorMessage) {
  errorLength = WCHARLen(newErrorMessage);
  errorCode = newErrorCode;
  // Example with 100 units stored: a message of 30 is reallocated, as 100 > 30 + 64, while with 90
  // stored the buffer is kept. The sum is compared in 64 bits.
  if (storageLength < errorLength ||
      static_cast<int64_t>(storageLength) > errorLength + kErrorSlack) {
    free(errorMessage);
    errorMessage = static_cast<unsigned short*>(
        malloc((static_cast<size_t>(errorLength) + 1) * sizeof(unsigned short)));
    if (!errorMessage) {
      // The code still counts; only its text is lost.
      storageLength = errorLength = 0;
      return newErrorCode;
    }
    storageLength = errorLength;
  }
  if (errorLength > 0) {
    // The stored text has no terminator; errorLength marks its end, and getErrorMessage adds the
    // terminator in the caller's buffer.
    memcpy(errorMessage, newErrorMessage, static_cast<size_t>(errorLength) * sizeof(unsigned short));
  }
  return newErrorCode;
}

// The length is given only for the code stored last; an older or foreign code gets 0 and ZEL_OK.
// The count leaves out the terminator.
ZELResult ZELError::getErrorMessageLength(ZELResult lastErrorCode, int32_t* length) {
  if (lastErrorCode == errorCode) {
    *length = errorLength;
    return lastErrorCode;
  }
  *length = 0;
  return ZEL_OK;
}

ZELResult ZELError::getErrorMessage(ZELResult lastErrorCode, unsigned short* message) {
  if (lastErrorCode == errorCode) {
    if (errorLength > 0) {
      memcpy(message, errorMessage, static_cast<size_t>(errorLength) * sizeof(unsigned short));
    }
    message[errorLength] = 0;
    // Fetching uses the error up: a second request for the same nonzero code finds no match and
    // gets an empty string with ZEL_OK until setError stores it again.
    errorCode = 0;
    return lastErrorCode;
  }
  message[0] = 0;
  return ZEL_OK;
}

// ---- Columns ----

ZELColumn::ZELColumn(const unsigned short* name, int32_t type, int32_t length, int32_t precision,
                     int32_t flags)
    : columnName(const_cast<unsigned short*>(name)),  // never written nor freed: static bit
      zelType(type),
      zelPrecision(precision),
      zelLength(length),
      columnFlags(static_cast<uint32_t>(flags) | ZEL_COLUMN_STATICNAME) {}

// The name is freed only when the static bit is clear, so code that sets the bit must not hand
// over a malloc'ed name. tableName and data have no such bit and must be null or come from the
// malloc family.
ZELColumn::~ZELColumn() {
  if (!(columnFlags & ZEL_COLUMN_STATICNAME)) free(columnName);
  free(tableName);
  free(data);
}

ZELColumnList::ZELColumnList(int32_t count) : cloned(0), columnCount(0), columns(nullptr) {
  // A count of zero or less leaves an empty list, for which getColumn rejects every ordinal.
  if (count <= 0) return;
  columns = new ZELColumn*[static_cast<size_t>(count)];
  for (int32_t i = 0; i < count; ++i) columns[i] = new ZELColumn();
  columnCount = count;
}

// Keeps the caller's array itself, not a copy, so the array and its columns must outlive this
// list. cloned makes the destructor leave both alone.
ZELColumnList::ZELColumnList(int32_t count, ZELColumn** borrowed)
    : cloned(1), columnCount(count), columns(borrowed) {}

ZELColumnList::~ZELColumnList() {
  if (cloned) return;
  for (int32_t i = 0; i < columnCount; ++i) delete columns[i];
  delete[] columns;
}

// Ordinals count from 0: with 3 columns, 0 to 2 are valid. On failure *column is not written.
// error may be null; otherwise the code is also stored there, without text.
ZELResult ZELColumnList::getColumn(int32_t ordinal, ZELColumn** column, ZELError* error) {
  if (ordinal >= 0 && ordinal < columnCount) {
    *column = columns[ordinal];
    return ZEL_OK;
  }
  return error ? error->setError(ZEL_ERR_OUTOFRANGE, nullptr) : ZEL_ERR_OUTOFRANGE;
}

// ---- Parameter descriptions ----

ZELParameter::ZELParameter() {}

ZELParameter::~ZELParameter() {
  // All three buffers come from malloc or calloc, in copyWide and setParameterType, and are
  // therefore released with free.
  free(name);
  free(data);
  free(nullBuffer);
  nullBuffer = nullptr;
  nullBufferSize = 0;
}

// Gives a view of the parameter's own buffer, not a copy. It is valid until setDataAsString
// replaces the data or the parameter is destroyed.
unsigned short* ZELParameter::getDataAsString() { return reinterpret_cast<unsigned short*>(data); }

void ZELParameter::setDataAsString(const unsigned short* value) {
  // The old data goes first, so value must not point into it, as the result of getDataAsString
  // does. If the copy cannot be allocated, data ends up null.
  free(data);
  data = reinterpret_cast<BYTE*>(copyWide(value));
}

ZELParameters::ZELParameters() : size(0), parameters(nullptr) {}

ZELParameters::~ZELParameters() {
  for (int32_t i = 0; i < size; ++i) delete parameters[i];
  delete[] parameters;
}

int32_t ZELParameters::getSize() { return size; }

// The index is not checked: the caller must keep it from 0 to size - 1, as setParameterType does
// by resizing first.
ZELParameter* ZELParameters::getParameter(int index) { return parameters[index]; }

ZELParameter* ZELParameters::getParameter(const unsigned short* parameterName) {
  // The search runs in ordinal order, so of several parameters with one name the lowest ordinal
  // wins.
  for (int32_t i = 0; i < size; ++i) {
    if (WCHARCmp(parameters[i]->name, parameterName) == 0) return parameters[i];
  }
  return nullptr;
}

// The list only grows. Growing from 2 to 5 moves the two existing pointers and creates entries 2
// to 4, so a ZELParameter pointer obtained earlier stays valid while the array around it is
// replaced.
void ZELParameters::resize(int32_t newSize) {
  if (newSize <= size) return;
  auto** grown = new ZELParameter*[static_cast<size_t>(newSize)];
  for (int32_t i = 0; i < size; ++i) grown[i] = parameters[i];
  delete[] parameters;
  parameters = grown;
  for (int32_t i = size; i < newSize; ++i) parameters[i] = new ZELParameter();
  // Set last, so that if creating an entry throws, the destructor does not walk into slots that
  // were never filled.
  size = newSize;
}

// ---- Error-carrying bases ----

CommonDriver::CommonDriver() {}
CommonDriver::~CommonDriver() {}

CommonConnection::CommonConnection() {}
CommonConnection::~CommonConnection() {}

CommonCommand::CommonCommand() : parameterCount(0), parameterRow(nullptr), columnList(nullptr) {}
CommonCommand::~CommonCommand() {}

// These optional operations return the bare code: no error text is stored and no output argument
// is written.
ZELResult CommonCommand::getNextReader(ZELReader**) { return ZEL_ERR_NOTSUPPORTED; }
ZELResult CommonCommand::addBatch() { return ZEL_ERR_NOTSUPPORTED; }
ZELResult CommonCommand::executeBatch(int64_t*, int64_t*) { return ZEL_ERR_NOTSUPPORTED; }
ZELResult CommonCommand::clearBatch() { return ZEL_ERR_NOTSUPPORTED; }

ZELResult CommonCommand::getVendorProperty(unsigned short*, unsigned short* value,
                                           int32_t maxLength) {
  // The host gets an empty string even though the property is unsupported. With maxLength 0 the
  // terminator is still written, so a non-null buffer needs room for one unit.
  if (value != nullptr && maxLength >= 0) value[0] = 0;
  return ZEL_ERR_NOTSUPPORTED;
}

CommonReader::CommonReader() : columnList(nullptr), command(nullptr) {}
// Frees neither columnList nor command; a derived reader that owns its column list has to release
// it itself.
CommonReader::~CommonReader() {}

ZELResult CommonReader::getErrorMessageLength(ZELResult lastErrorCode, int32_t* length) {
  return error.getErrorMessageLength(lastErrorCode, length);
}

ZELResult CommonReader::getErrorMessage(ZELResult lastErrorCode, unsigned short* message) {
  return error.getErrorMessage(lastErrorCode, message);
}

// These three defaults leave value and isNull as the caller set them, unlike the ones generated
// below, which do write isNull.
ZELResult CommonReader::getString(int32_t, char*, BOOL32*) { return ZEL_OK; }
ZELResult CommonReader::getWideString(int32_t, unsigned short*, BOOL32*) { return ZEL_OK; }
ZELResult CommonReader::getInt64(int32_t, int64_t*, BOOL32*) { return ZEL_OK; }

#define ZEL_READER_DEFAULT(op, type, nullFlag)                   \
  ZELResult CommonReader::op(int32_t, type*, BOOL32* isNull) {   \
    *isNull = nullFlag;                                          \
    return ZEL_OK;                                               \
  }
// The last argument is the null flag to answer: 0 from getBoolean to getDouble, 1 from getBcd on.
// The value itself is not written in either case.
ZEL_READER_DEFAULT(getBoolean, BOOL32, 0)
ZEL_READER_DEFAULT(getUInt8, unsigned char, 0)
ZEL_READER_DEFAULT(getInt8, char, 0)
ZEL_READER_DEFAULT(getInt16, short, 0)
ZEL_READER_DEFAULT(getInt32, int32_t, 0)
ZEL_READER_DEFAULT(getSingle, FLOAT, 0)
ZEL_READER_DEFAULT(getDouble, DFLOAT, 0)
ZEL_READER_DEFAULT(getBcd, FMTBcd, 1)
ZEL_READER_DEFAULT(getTimeStamp, SQLLTIMESTAMP, 1)
ZEL_READER_DEFAULT(getTimeStampOffset, SQLLTIMESTAMPOFFSET, 1)
ZEL_READER_DEFAULT(getTime, int32_t, 1)
ZEL_READER_DEFAULT(getDate, int32_t, 1)
ZEL_READER_DEFAULT(getLength, int64_t, 1)
ZEL_READER_DEFAULT(getBinary, BYTE, 1)
#undef ZEL_READER_DEFAULT

ZELResult CommonReader::getBytes(int32_t, int64_t, BYTE*, int64_t, int64_t, int64_t*,
                                 BOOL32* isNull) {
  *isNull = 1;
  return ZEL_OK;
}

ZELResult CommonReader::getColumnCount(int32_t* columnCount) {
  *columnCount = columnList ? columnList->columnCount : 0;
  return ZEL_OK;
}

ZELResult CommonReader::getColumnMetadata(int32_t ordinal, unsigned short* columnName,
                                          int32_t* zelType, int32_t* subType, int32_t* length,
                                          int32_t* precision, int32_t* scale, int32_t* flags) {
  // A reader without columns answers like one asked for a bad ordinal. Both failures return before
  // the first output is written.
  if (!columnList) return error.setError(ZEL_ERR_OUTOFRANGE, nullptr);
  ZELColumn* column = nullptr;
  ZELResult result = columnList->getColumn(ordinal, &column, &error);
  if (result != ZEL_OK) return result;
  if (column->columnName) {
    WCHARCpy(columnName, column->columnName);
  } else {
    columnName[0] = 0;
  }
  *zelType = column->zelType;
  *subType = column->zelSubType;
  *length = column->zelLength;
  *precision = column->zelPrecision;
  *scale = column->zelScale;
  *flags = static_cast<int32_t>(column->columnFlags);
  return ZEL_OK;
}

// ---- CommonParameterRow ----

CommonParameterRow::CommonParameterRow() {}
CommonParameterRow::~CommonParameterRow() {}

// All typed getters end in getBinary, so a derived row can serve them by overriding that one
// method. The requested type is not passed along; getBinary has to know from the ordinal how many
// bytes to write.
#define ZEL_ROW_GETTER(op, type)                                          \
  ZELResult CommonParameterRow::op(int32_t ordinal, type* value, BOOL32* isNull) { \
    return getBinary(ordinal, reinterpret_cast<BYTE*>(value), isNull);    \
  }
ZEL_ROW_GETTER(getString, char)
ZEL_ROW_GETTER(getWideString, unsigned short)
ZEL_ROW_GETTER(getBoolean, BOOL32)
ZEL_ROW_GETTER(getUInt8, unsigned char)
ZEL_ROW_GETTER(getInt8, char)
ZEL_ROW_GETTER(getInt16, short)
ZEL_ROW_GETTER(getInt32, int32_t)
ZEL_ROW_GETTER(getInt64, int64_t)
ZEL_ROW_GETTER(getSingle, FLOAT)
ZEL_ROW_GETTER(getDouble, DFLOAT)
ZEL_ROW_GETTER(getBcd, FMTBcd)
ZEL_ROW_GETTER(getTimeStamp, SQLLTIMESTAMP)
ZEL_ROW_GETTER(getTimeStampOffset, SQLLTIMESTAMPOFFSET)
ZEL_ROW_GETTER(getTime, int32_t)
ZEL_ROW_GETTER(getDate, int32_t)
#undef ZEL_ROW_GETTER

ZELResult CommonParameterRow::getLength(int32_t, int64_t*, BOOL32*) { return ZEL_ERR_NOTSUPPORTED; }
ZELResult CommonParameterRow::getBinary(int32_t, BYTE*, BOOL32*) { return ZEL_ERR_NOTSUPPORTED; }
ZELResult CommonParameterRow::getBytes(int32_t, int64_t, BYTE*, int64_t, int64_t, int64_t*,
                                       BOOL32*) {
  return ZEL_ERR_NOTSUPPORTED;
}
ZELResult CommonParameterRow::setNull(int32_t) { return ZEL_ERR_NOTSUPPORTED; }
ZELResult CommonParameterRow::setBinary(int32_t, void*, int64_t) { return ZEL_ERR_NOTSUPPORTED; }

// Passes the address of the setter's own parameter, which is gone after the return, so setBinary
// must copy the bytes. The size tells it the width: setInt16 passes 2 and setInt32 passes 4.
#define ZEL_ROW_SETTER(op, type)                                        \
  ZELResult CommonParameterRow::op(int32_t ordinal, type value) {       \
    return setBinary(ordinal, &value, static_cast<int64_t>(sizeof(type))); \
  }
ZEL_ROW_SETTER(setBoolean, BOOL32)
ZEL_ROW_SETTER(setUInt8, unsigned char)
ZEL_ROW_SETTER(setInt8, char)
ZEL_ROW_SETTER(setInt16, short)
ZEL_ROW_SETTER(setInt32, int32_t)
ZEL_ROW_SETTER(setInt64, int64_t)
ZEL_ROW_SETTER(setSingle, FLOAT)
ZEL_ROW_SETTER(setDouble, DFLOAT)
ZEL_ROW_SETTER(setTime, int32_t)
ZEL_ROW_SETTER(setDate, int32_t)
#undef ZEL_ROW_SETTER

ZELResult CommonParameterRow::setBcd(int32_t ordinal, FMTBcd* value) {
  // The record setters stay outside the macro because their argument is already a pointer: the
  // macro would pass the pointer's address and size instead of the record's.
  return setBinary(ordinal, value, sizeof(FMTBcd));
}

ZELResult CommonParameterRow::setTimeStamp(int32_t ordinal, SQLLTIMESTAMP* value) {
  return setBinary(ordinal, value, sizeof(SQLLTIMESTAMP));
}

ZELResult CommonParameterRow::setTimeStampOffset(int32_t ordinal, SQLLTIMESTAMPOFFSET* value) {
  return setBinary(ordinal, value, sizeof(SQLLTIMESTAMPOFFSET));
}

ZELResult CommonParameterRow::setString(int32_t ordinal, char* value, int64_t length) {
  return setBinary(ordinal, value, length);
}

ZELResult CommonParameterRow::setWideString(int32_t ordinal, unsigned short* value,
                                            int64_t length) {
  return setBinary(ordinal, value, length);
}

ZELResult CommonParameterRow::setBytes(int32_t ordinal, int64_t blobOffset, BYTE* value,
                                       int64_t, int64_t length) {
  return setBinary(ordinal, value + blobOffset, length);
}

ZELResult CommonParameterRow::setParameterType(int32_t ordinal, unsigned short* parameterName,
                                               int32_t childPosition,
                                               STMTParamType parameterType, int32_t zelType,
                                               int32_t subType, int64_t size,
                                               int64_t maxPrecision, int32_t maxScale) {
  // Beyond this the list would grow without bound for ordinals no driver can number.
  if (ordinal < 0 || ordinal > kMaxParameterOrdinal) return ZEL_ERR_OUTOFRANGE;
  // An ordinal may come before lower ones: describing 4 on an empty list creates entries 0 to 4,
  // and 0 to 3 stay undescribed, with no nullBuffer, until their own call.
  if (parameterTypes.getSize() <= ordinal) parameterTypes.resize(ordinal + 1);
  ZELParameter* parameter = parameterTypes.getParameter(ordinal);

  // Size and placeholder are settled by the first description only.
  if (!parameter->nullBuffer) {
    // ltINT32 gives 4 bytes and fixedSize true; a type missing from the table gives 0, which
    // becomes 8 with fixedSize false. A later call with another type does not change this choice.
    int32_t bytes = fixedSizeOf(zelType);
    parameter->fixedSize = bytes != 0;
    if (!bytes) bytes = kVariableDefaultSize;
    parameter->size = bytes;
    parameter->nullBuffer = static_cast<BYTE*>(calloc(static_cast<size_t>(bytes), 1));
    // If calloc fails the size stays 0 and nullBuffer null, so the next description of this
    // parameter settles both again.
    parameter->nullBufferSize = parameter->nullBuffer ? bytes : 0;
  }

  parameter->ordinal = ordinal & 0xFFFF;
  // A null name keeps the one from an earlier description; it does not clear it.
  if (parameterName) {
    free(parameter->name);
    parameter->name = copyWide(parameterName);
  }
  parameter->childPosition = childPosition;
  parameter->paramType = parameterType;
  parameter->zelType = zelType;
  parameter->zelSubType = subType;
  // The host's size counts only for types without a fixed one, and 0 means "not given". A size of
  // 200 replaces the default 8 here, while nullBuffer keeps its 8 bytes, so use nullBufferSize for
  // that buffer.
  if (!parameter->fixedSize && size != 0) parameter->size = static_cast<int32_t>(size);
  parameter->maxPrecision = static_cast<int32_t>(maxPrecision);
  parameter->maxScale = maxScale;
  return ZEL_OK;
}
