// The reader adapter over a driver cursor, and createReader, which describes the cursor's columns
// for it; used by the command and the metadata command alike.
#include "Zel3Reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "ZELConst.h"
#include "Zel3Calls.h"
#include "wideutils.h"

using namespace zel3;

// Takes over the cursor in every case: on success the reader holds it, on failure it is released
// here, so a caller must not release it again. If *columnList is null, a new list is made and
// filled from the cursor; a list passed in is used as it stands and only the column count is
// asked. *reader is written only on success.
ZELResult createReader(SQLCursor* cursor, ZELColumnList** columnList, ZELReader** reader,
                       int readerOwnsColumnList) {
  unsigned short count = 0;
  ZELResult rc = cursor->getColumnCount(&count);
  ZELColumnList* made = nullptr;
  if (rc == ZEL_OK && *columnList == nullptr) {
    made = new ZELColumnList(count);
    *columnList = made;
    for (int32_t i = 0; i < count && rc == ZEL_OK; ++i) {
      ZELColumn* c = made->columns[i];
      // The list counts from 0 and the driver from 1, so list entry 0 is driver column 1.
      unsigned short number = column(i);
      unsigned short nameLength = 0;
      if ((rc = cursor->getColumnNameLength(number, &nameLength)) != ZEL_OK) break;
      // One unit more than the reported length, all zeroed, so the name ends with a terminator
      // even if the driver writes only its characters. A length of 0 still gives a valid empty
      // text.
      auto* name = static_cast<unsigned short*>(
          std::calloc(static_cast<size_t>(nameLength) + 1, sizeof(unsigned short)));
      if (name == nullptr) {
        rc = ZEL_ERR_NOMEMORY;
        break;
      }
      if ((rc = cursor->getColumnName(number, name)) != ZEL_OK) {
        // The name is not attached to the column yet, so nothing else could free it.
        std::free(name);
        break;
      }
      // From here on the column holds the name, and the later error exits must not free it
      // themselves.
      c->columnName = name;
      unsigned short type = 0, subType = 0;
      if ((rc = cursor->getColumnType(number, &type, &subType)) != ZEL_OK) break;
      c->zelType = type;
      c->zelSubType = subType;
      uint32_t length = 0;
      // A VARBYTES column reported as 12 is stored as 10. getBytes adds the 2 again when it
      // allocates its fetch buffer.
      if ((rc = cursor->getColumnLength(number, &length)) != ZEL_OK) break;
      // Varbytes lengths count the 2-byte prefix; the column describes the bytes alone.
      c->zelLength = static_cast<int32_t>(length) - (type == ltVARBYTES ? 2 : 0);
      short precision = 0, scale = 0;
      if ((rc = cursor->getColumnPrecision(number, &precision)) != ZEL_OK) break;
      if ((rc = cursor->getColumnScale(number, &scale)) != ZEL_OK) break;
      c->zelPrecision = static_cast<uint16_t>(precision);
      c->zelScale = static_cast<uint16_t>(scale);
      BOOL flag = 0;
      if ((rc = cursor->isNullable(number, &flag)) != ZEL_OK) break;
      if (flag) c->columnFlags |= ZEL_COLUMN_NULLABLE;
      // Three of the flags are optional: "not supported" counts as false.
      flag = 0;
      // An optional flag is set only on ZEL_OK, and any code other than ZEL_ERR_NOTSUPPORTED ends
      // the loop. A tolerated refusal stays in rc just until the next call overwrites it.
      rc = cursor->isAutoIncrement(number, &flag);
      if (rc == ZEL_OK && flag) c->columnFlags |= ZEL_COLUMN_AUTOINCREMENT;
      if (rc != ZEL_OK && rc != ZEL_ERR_NOTSUPPORTED) break;
      flag = 0;
      if ((rc = cursor->isSearchable(number, &flag)) != ZEL_OK) break;
      if (flag) c->columnFlags |= ZEL_COLUMN_SEARCHABLE;
      flag = 0;
      rc = cursor->isReadOnly(number, &flag);
      if (rc == ZEL_OK && flag) c->columnFlags |= ZEL_COLUMN_READONLY;
      if (rc != ZEL_OK && rc != ZEL_ERR_NOTSUPPORTED) break;
      flag = 0;
      rc = cursor->isBlobSizeExact(number, &flag);
      if (rc == ZEL_OK && flag) c->columnFlags |= ZEL_COLUMN_BLOBSIZEEXACT;
      if (rc != ZEL_OK && rc != ZEL_ERR_NOTSUPPORTED) break;
      // The last optional call may have left ZEL_ERR_NOTSUPPORTED in rc. Without this reset, the
      // loop condition and the test after the loop would take that for a failure.
      rc = ZEL_OK;
    }
  }
  if (rc != ZEL_OK) {
    cursor->Release();
    // made is null when the caller brought its own list, so a failure deletes only a list built
    // here and resets only that pointer.
    if (made != nullptr) {
      delete made;
      *columnList = nullptr;
    }
    return rc;
  }
  *reader = new ZEL3Reader(cursor, *columnList, readerOwnsColumnList);
  return ZEL_OK;
}

// The back pointer lets the reader's destructor take itself off the list. There is one nextReader
// link, so a reader can be in one list at a time.
void ZEL3ReaderList::add(ZEL3Reader* reader) {
  reader->list = this;
  reader->nextReader = head;
  head = reader;
}

void ZEL3ReaderList::remove(ZEL3Reader* reader) {
  // Walks the links and not the readers, so the head and a middle entry are unlinked by the same
  // assignment. A reader that is not in the list only has its own pointers cleared.
  for (ZEL3Reader** link = &head; *link != nullptr; link = &(*link)->nextReader) {
    if (*link == reader) {
      *link = reader->nextReader;
      break;
    }
  }
  reader->list = nullptr;
  reader->nextReader = nullptr;
}

// Each pass takes the head off, so the loop ends. The readers are not deleted: the host still
// closes them. Because remove has cleared their list pointer, their destructors no longer touch
// this list, which may be gone by then.
void ZEL3ReaderList::orphanAll() {
  while (head != nullptr) {
    ZEL3Reader* reader = head;
    remove(reader);
    reader->orphan();
  }
}

ZEL3Reader::ZEL3Reader(SQLCursor* cursor, ZELColumnList* columnList, int32_t isColumnListOwner)
    : isColumnListOwner(isColumnListOwner), cursor(cursor), sharedColumns(nullptr),
      list(nullptr), nextReader(nullptr) {
  this->columnList = columnList;
}

// Releases the cursor but keeps the column list, which the destructor deals with. The null cursor
// is what the getters test, and it also keeps the destructor from releasing the cursor twice.
void ZEL3Reader::orphan() {
  if (cursor != nullptr) cursor->Release();
  cursor = nullptr;
}

// Kept in the reader's own record, because the message calls have no cursor to ask after orphan.
ZELResult ZEL3Reader::orphaned() {
  static const char16_t kText[] = u"The reader's command or connection was closed";
  return error.setError(ZEL_ERR_INVALIDHNDL, W(kText));
}

ZEL3Reader::~ZEL3Reader() {
  if (list != nullptr) list->remove(this);
  if (cursor != nullptr) cursor->Release();
  cursor = nullptr;
  // A reader either owns its list or shares it; both at once on the same list would delete it
  // twice.
  if (isColumnListOwner) delete columnList;
  // The decrement stands first so that it happens whether or not released is set. With two
  // readers, the first to go takes the count from 2 to 1 and frees nothing; the second takes it to
  // 0 and frees the list and its holder, but only if released is set.
  if (sharedColumns != nullptr && --sharedColumns->readers == 0 && sharedColumns->released) {
    delete sharedColumns->list;
    delete sharedColumns;
  }
  sharedColumns = nullptr;
  columnList = nullptr;
}

// The cursor may be null after orphan; messageLength then reports length 0 for codes the reader
// did not record itself.
ZELResult ZEL3Reader::getErrorMessageLength(ZELResult lastErrorCode, int32_t* length) {
  return messageLength(error, cursor, lastErrorCode, length);
}

ZELResult ZEL3Reader::getErrorMessage(ZELResult lastErrorCode, unsigned short* errorMessage) {
  return message(error, cursor, lastErrorCode, errorMessage);
}

ZELResult ZEL3Reader::close() {
  // The destructor does the whole cleanup, including leaving the list and releasing the cursor.
  // The reader must not be used after this call.
  delete this;
  return ZEL_OK;
}

ZELResult ZEL3Reader::next() {
  if (cursor == nullptr) return orphaned();
  return cursor->next();
}

// Each typed getter: one cursor call with the column number. The host's null flag is the
// cursor's own (BOOL and BOOL32 are one type), cleared first for a cursor that writes none, so
// that the call is a jump: these run for every value a host reads.
static_assert(std::is_same<BOOL, BOOL32>::value, "the cursor writes the host's null flag");
// cursorCall is pasted in as text, so an argument such as cursor5()->getByte is evaluated only
// after the null test has passed.
#define ZEL3_GETTER(method, type, cursorCall)                                 \
  ZELResult ZEL3Reader::method(int32_t ordinal, type* value, BOOL32* isNull) { \
    if (cursor == nullptr) return orphaned();                                  \
    *isNull = 0;                                                               \
    return cursorCall(column(ordinal), value, isNull);                         \
  }

// The method names of the two sides do not match everywhere: getInt32 uses the cursor's getLong
// and getInt16 its getShort. The value types must agree exactly, since the host's pointer goes to
// the cursor without a cast.
ZEL3_GETTER(getString, char, cursor->getString)
ZEL3_GETTER(getWideString, unsigned short, cursor->getWideString)
ZEL3_GETTER(getInt16, short, cursor->getShort)
ZEL3_GETTER(getInt32, int32_t, cursor->getLong)
ZEL3_GETTER(getInt64, int64_t, cursor->getInt64)
ZEL3_GETTER(getDouble, DFLOAT, cursor->getDouble)
ZEL3_GETTER(getBcd, FMTBcd, cursor->getBcd)
ZEL3_GETTER(getTimeStamp, SQLLTIMESTAMP, cursor->getTimeStamp)
ZEL3_GETTER(getTime, int32_t, cursor->getTime)
ZEL3_GETTER(getDate, int32_t, cursor->getDate)
ZEL3_GETTER(getUInt8, unsigned char, cursor5()->getByte)
ZEL3_GETTER(getSingle, FLOAT, cursor5()->getSingle)
ZEL3_GETTER(getTimeStampOffset, SQLLTIMESTAMPOFFSET, cursor5()->getTimeStampOffset)
#undef ZEL3_GETTER

ZELResult ZEL3Reader::getInt8(int32_t ordinal, char* value, BOOL32* isNull) {
  if (cursor == nullptr) return orphaned();
  *isNull = 0;
  // char and signed char have the same size, so the cursor can write straight into the host's
  // byte.
  return cursor5()->getInt8(column(ordinal), reinterpret_cast<signed char*>(value), isNull);
}

ZELResult ZEL3Reader::getBoolean(int32_t ordinal, BOOL32* value, BOOL32* isNull) {
  if (cursor == nullptr) return orphaned();
  // Read through a local short because the cursor writes a short, while the host's BOOL32 has to
  // be set as a whole. The number is passed on as it is: a stored -1 arrives as -1, not as 1.
  BOOL null = 0;
  short shortValue = 0;
  ZELResult rc = cursor->getShort(column(ordinal), &shortValue, &null);
  // Like every getter, leave the value alone when the cursor wrote none.
  if (rc == ZEL_OK && !null) *value = shortValue;
  *isNull = null;
  return rc;
}

ZELResult ZEL3Reader::getLength(int32_t ordinal, int64_t* length, BOOL32* isNull) {
  if (cursor == nullptr) return orphaned();
  ZELColumn* c = nullptr;
  // getColumn is handed the reader's error record along with the ordinal, and its code is returned
  // before the column is used.
  ZELResult rc = columnList->getColumn(ordinal, &c, &error);
  if (rc != ZEL_OK) return rc;
  switch (c->zelType) {
    case ltBYTES:
    case ltVARBYTES:
      // The null value pointer turns getBytes into a pure length query. The two methods call each
      // other, but for different types: getBytes comes back here only for ltBLOB, so the calls
      // cannot loop.
      return getBytes(ordinal, 0, nullptr, 0, c->zelLength, length, isNull);
    case ltBLOB: {
      BOOL null = 0;
      uint32_t size = 0;
      *length = 0;
      rc = cursor->getBlobSize(column(ordinal), &size, &null);
      *length = size;
      *isNull = null;
      return rc;
    }
    // Only byte and blob columns have a length here; any other type is refused and flagged as
    // null.
    default:
      *isNull = 1;
      return own(error, ZEL_ERR_INVALIDTYPE);
  }
}

ZELResult ZEL3Reader::getBytes(int32_t ordinal, int64_t blobOffset, BYTE* value,
                               int64_t valueOffset, int64_t length, int64_t* returnLength,
                               BOOL32* isNull) {
  if (cursor == nullptr) return orphaned();
  ZELColumn* c = nullptr;
  ZELResult rc = columnList->getColumn(ordinal, &c, &error);
  if (rc != ZEL_OK) return rc;
  // A negative length counts as 0, so nothing is copied for it.
  length = clampNonNegative(length);
  // A VARBYTES column reported with length 0 is stored as -2 by createReader. Raising that to 0
  // keeps the buffer size below from going wrong.
  int64_t columnLength = std::max(c->zelLength, 0);
  BOOL null = 0;
  switch (c->zelType) {
    case ltVARBYTES: {
      // The buffer takes the prefix and the column's bytes; the prefix is trusted only as far as
      // the buffer reaches.
      if (c->data == nullptr) {
        // Allocated on the first fetch and kept in the column for the rows that follow.
        c->data = static_cast<BYTE*>(std::calloc(static_cast<size_t>(columnLength) + 2, 1));
        if (c->data == nullptr) return own(error, ZEL_ERR_NOMEMORY);
      }
      // The buffer still holds the previous row. With the prefix cleared, a cursor that writes
      // nothing, as for a null value, gives 0 bytes and not the old length.
      c->data[0] = c->data[1] = 0;
      rc = cursor->getBytes(column(ordinal), c->data, &null);
      // The prefix has its low byte first: 44 and 1 mean 44 + 256 = 300. In a column of 200 bytes
      // that is cut to 200, so the copy stays inside the buffer.
      int64_t delivered = std::min<int64_t>(c->data[0] | (c->data[1] << 8), columnLength);
      if (value == nullptr) {
        *returnLength = delivered;
      } else {
        int64_t count = std::min(delivered, length);
        if (count > 0) std::memcpy(value + valueOffset, c->data + 2, count);
        *returnLength = count;
      }
      break;
    }
    case ltBYTES:
      // The cursor's getBytes takes no bound, so it may write into the host's memory only when the
      // whole column fits there from its start. Shorter or offset reads go through the column's
      // buffer.
      if (value != nullptr && blobOffset == 0 && length >= columnLength) {
        rc = cursor->getBytes(column(ordinal), value + valueOffset, &null);
        *returnLength = columnLength;
        break;
      }
      if (c->data == nullptr) {
        // The extra byte keeps the size above 0, so a null result means that memory ran out and
        // not that the column is empty.
        c->data = static_cast<BYTE*>(std::calloc(static_cast<size_t>(columnLength) + 1, 1));
        if (c->data == nullptr) return own(error, ZEL_ERR_NOMEMORY);
      }
      rc = cursor->getBytes(column(ordinal), c->data, &null);
      if (value == nullptr) {
        *returnLength = columnLength;
      } else {
        int64_t count = 0;
        // With 16 column bytes, offset 10 and length 8, 6 bytes are copied. An offset that is
        // negative or at least 16 copies nothing and returns 0.
        if (blobOffset >= 0 && blobOffset < columnLength)
          count = std::min(columnLength - blobOffset, length);
        if (count > 0) std::memcpy(value + valueOffset, c->data + blobOffset, count);
        *returnLength = count;
      }
      break;
    case ltBLOB: {
      // Sets returnLength to the full blob size and fills isNull. A null value pointer asks for no
      // more than that, so the call ends on the next line.
      rc = getLength(ordinal, returnLength, isNull);
      if (rc != ZEL_OK || value == nullptr) return rc;
      // The driver's bound has 32 bits, so a larger length becomes the largest bound and does not
      // wrap to a small one. For a blob of 1000 bytes and a length of 400, the returned length is
      // 400.
      uint32_t capacity = static_cast<uint32_t>(std::min<int64_t>(length, UINT32_MAX));
      rc = cursor->getBlob(column(ordinal), value + valueOffset, &null, capacity);
      *returnLength = std::min<int64_t>(*returnLength, capacity);
      break;
    }
    default:
      *isNull = 1;
      return own(error, ZEL_ERR_INVALIDTYPE);
  }
  *isNull = null;
  return rc;
}

// The column's type, not the caller, decides what is written, and no length is passed. The host's
// buffer must therefore suit that type in size and alignment.
ZELResult ZEL3Reader::getBinary(int32_t ordinal, BYTE* value, BOOL32* isNull) {
  if (cursor == nullptr) return orphaned();
  ZELColumn* c = nullptr;
  ZELResult rc = columnList->getColumn(ordinal, &c, &error);
  if (rc != ZEL_OK) return rc;
  unsigned short number = column(ordinal);
  BOOL null = 0;
  switch (c->zelType) {
    case ltSTRING: rc = cursor->getString(number, reinterpret_cast<char*>(value), &null); break;
    case ltDATE: rc = cursor->getDate(number, reinterpret_cast<int32_t*>(value), &null); break;
    // Booleans are fetched as a short, as in getBoolean, so value receives a short and not a
    // BOOL32.
    case ltBOOL:
    case ltINT16: rc = cursor->getShort(number, reinterpret_cast<short*>(value), &null); break;
    case ltINT32: rc = cursor->getLong(number, reinterpret_cast<int32_t*>(value), &null); break;
    case ltDOUBLE: rc = cursor->getDouble(number, reinterpret_cast<double*>(value), &null); break;
    case ltBCD: rc = cursor->getBcd(number, reinterpret_cast<FMTBcd*>(value), &null); break;
    case ltTIME: rc = cursor->getTime(number, reinterpret_cast<int32_t*>(value), &null); break;
    case ltINT64: rc = cursor->getInt64(number, reinterpret_cast<int64_t*>(value), &null); break;
    case ltTIMESTAMP:
      rc = cursor->getTimeStamp(number, reinterpret_cast<SQLLTIMESTAMP*>(value), &null);
      break;
    case ltWIDESTRING:
      rc = cursor->getWideString(number, reinterpret_cast<unsigned short*>(value), &null);
      break;
    case ltSINGLE: rc = cursor5()->getSingle(number, reinterpret_cast<float*>(value), &null); break;
    case ltINT8:
      rc = cursor5()->getInt8(number, reinterpret_cast<signed char*>(value), &null);
      break;
    case ltUINT8: rc = cursor5()->getByte(number, value, &null); break;
    case ltTIMESTAMPOFFSET:
      rc = cursor5()->getTimeStampOffset(number, reinterpret_cast<SQLLTIMESTAMPOFFSET*>(value),
                                         &null);
      break;
    // Byte and blob columns end here too: they need a length, which only getBytes takes.
    default:
      *isNull = 1;
      return own(error, ZEL_ERR_INVALIDTYPE);
  }
  *isNull = null;
  return rc;
}

ZELResult ZEL3Reader::getObjectTypeName(int32_t ordinal, unsigned short* value,
                                        int32_t maxLength) {
  // Cleared before the first test, so each failing path leaves an empty text. The buffer must hold
  // at least one unit.
  value[0] = 0;
  if (cursor == nullptr) return orphaned();
  ObjTypeDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.uColNum = static_cast<uint16_t>(ordinal);
  short length = 0;
  // desc serves both ways: the column number goes in and the type name comes back in szTypeName.
  // Since it was zeroed, a name the driver does not fill reads as empty.
  ZELResult rc = cursor->getOption(eCurObjectTypeName, reinterpret_cast<pLONGP>(&desc),
                                   sizeof(ObjTypeDesc), &length);
  if (rc != ZEL_OK) return rc;
  // At most maxLength units and a terminator, as every text of the flat interface.
  const int32_t limit = std::min<int32_t>(std::max(maxLength, 0), 128);
  int32_t i = 0;
  // Stops at the name's terminator or at limit, whichever comes first. With maxLength 30, a name
  // of 40 units is cut to 30 and the terminator goes to value[30], so the host's buffer needs 31
  // units.
  for (; i < limit && desc.szTypeName[i] != 0; ++i) value[i] = desc.szTypeName[i];
  value[i] = 0;
  return ZEL_OK;
}
