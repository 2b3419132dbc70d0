// The adapter objects: a driver of the driver object interface (zel/sqldriver.h) presented through
// the flat interface's framework classes (ZELCommon.h). Each adapter wraps one driver object, owns
// its one reference and passes the driver's result codes through unchanged. Depends on the
// framework, the driver object interface and the text utilities.
//
// Error messages, the rule every adapter but ZEL3Driver shares: the adapter's own ZELError answers
// first when it holds the code (and always for code 0); otherwise the wrapped object does.
#pragma once

#include <cstdint>
#include <vector>

#include "ZELCommon.h"
#include "Zel3Reader.h"
#include "zel/sqldriver.h"

class ZEL3Command;
class ZEL3Connection;

// A command of a connection, SQL or metadata. The host may close the connection first: it then
// orphans every command it made before its own driver objects go.
class ZEL3Child {
 public:
  virtual ~ZEL3Child() = default;
  // Lets go of every driver object (the readers' cursors first, then the driver command); later
  // calls answer ZEL_ERR_INVALIDHNDL with a message until the host closes the handle.
  virtual void orphan() = 0;
  ZEL3Connection* parent = nullptr;  // null once orphaned or for a child of no connection
};

// Takes row out of the list of a command's parameter rows that starts at *head, linked through
// nextRow; a row not in the list is only cut loose.
template <class Row>
void UnlinkRow(Row** head, Row* row) {
  for (Row** link = head; *link != nullptr; link = &(*link)->nextRow) {
    if (*link == row) {
      *link = row->nextRow;
      break;
    }
  }
  row->nextRow = nullptr;
}

// ---- Driver ---------------------------------------------------------------------------------

class ZEL3Driver final : public CommonDriver {
 public:
  // Takes over the caller's reference on driver; copies driverFunc.
  ZEL3Driver(SQLDriver* driver, const unsigned short* driverFunc);
  ~ZEL3Driver();

  // Own record only; always 0.
  ZELResult getErrorMessageLength(ZELResult lastErrorCode, int32_t* length) override;
  ZELResult getErrorMessage(ZELResult lastErrorCode, unsigned short* errorMessage) override;
  ZELResult close() override;
  ZELResult createConnection(ZELConnection** connection) override;
  // At most maxLength units and a terminator; the driver's result, with an empty text on failure.
  ZELResult getVersion(unsigned short* version, int32_t maxLength) override;

  SQLDriver* driver;
  unsigned short* driverFunc;  // owned (malloc'd) copy of the entry-function name
};

// ---- Connection -----------------------------------------------------------------------------

class ZEL3Connection final : public CommonConnection {
 public:
  // Takes over the caller's reference on connection; driverFunc stays the driver adapter's.
  ZEL3Connection(SQLConnection* connection, unsigned short* driverFunc);
  ~ZEL3Connection();

  ZELResult getErrorMessageLength(ZELResult lastErrorCode, int32_t* length) override;
  ZELResult getErrorMessage(ZELResult lastErrorCode, unsigned short* errorMessage) override;
  ZELResult close() override;
  // Every known property becomes a driver option, then the driver connects. A flag that is none
  // of the flag words, a number that is none, or a value the driver refuses gives
  // ZEL_ERR_INVALIDPARAM naming the property, before anything is sent.
  // Without "DatabaseName" and "Database": ZEL_ERR_NODATABASE before any driver call.
  ZELResult connect(int32_t count, unsigned short** names, unsigned short** values) override;
  ZELResult disconnect() override;
  ZELResult setCallback(void* callbackHandle, ZELCallback callback) override;
  // Unknown type: ZEL_ERR_BADCOMMANDTYPE, nothing made.
  ZELResult createCommand(unsigned short* commandType, ZELCommand** command) override;
  // *handle receives a TransactionDesc numbered one above the innermost open one.
  ZELResult beginTransaction(ZELTransactionHandle* handle, int32_t isolationLevel) override;
  // On success the record is freed; on failure it stays valid for another try. Records still
  // open when the connection closes are freed with it.
  ZELResult commit(ZELTransactionHandle handle) override;
  ZELResult rollback(ZELTransactionHandle handle) override;
  // *isolation is written only when the driver answers 0.
  ZELResult getIsolation(int32_t* isolation) override;
  ZELResult getVendorProperty(unsigned short* name, unsigned short* value,
                              int32_t maxLength) override;

  // The commands this connection made and the host has not closed.
  void adopt(ZEL3Child* child);
  void forget(ZEL3Child* child);

  // The driver's trace callback: hands the record's category and text to the host's callback.
  static CBRType zel3Callback(CBType ecbType, void* traceDesc);

  SQLConnection* connection;
  int32_t transactionId;  // number of the innermost open transaction, 0 when none
  ZELCallback callback;
  void* callbackHandle;
  int32_t connected;           // 1 after a successful connect
  unsigned short* driverFunc;  // the driver adapter's copy, not owned
  // The driver was asked to connect and not disconnected since: a failed attempt may still hold
  // client resources that only the driver's disconnect frees.
  int32_t connectAttempted;
  // Records handed out by beginTransaction and not yet freed by commit or rollback.
  std::vector<TransactionDesc*> openTransactions;
  std::vector<ZEL3Child*> children;

 private:
  ZELResult endTransaction(ZELTransactionHandle handle, bool isCommit);
};

// ---- Parameter row --------------------------------------------------------------------------

// Hands every value to the driver command at once and declares output parameters before each
// execution. A row may outlive its command (the host closes them in any order): it then answers
// ZEL_ERR_INVALIDHNDL to every call that needs the driver.
class ZEL3ParameterRow final : public CommonParameterRow {
 public:
  explicit ZEL3ParameterRow(SQLCommand* command);
  ~ZEL3ParameterRow();

  ZELResult getErrorMessageLength(ZELResult lastErrorCode, int32_t* length) override;
  ZELResult getErrorMessage(ZELResult lastErrorCode, unsigned short* errorMessage) override;
  ZELResult close() override;

  ZELResult setBinary(int32_t ordinal, void* value, int64_t length) override;
  // Passes value itself; blobOffset and valueOffset are not used.
  ZELResult setBytes(int32_t ordinal, int64_t blobOffset, BYTE* value, int64_t valueOffset,
                     int64_t length) override;
  // A description without precision takes precision and scale from the value.
  ZELResult setBcd(int32_t ordinal, FMTBcd* value) override;
  ZELResult setNull(int32_t ordinal) override;
  ZELResult clearOutParameters() override;

  // Served for ltBYTES only (the description's size); ZEL_ERR_NOTSUPPORTED otherwise.
  ZELResult getLength(int32_t ordinal, int64_t* length, BOOL32* isNull) override;
  // value must hold the description's size in bytes.
  ZELResult getBinary(int32_t ordinal, BYTE* value, BOOL32* isNull) override;
  // ltVARBYTES: at most length bytes of the value to value + valueOffset, *returnLength the
  // count copied. Other types: the driver writes at most length bytes there.
  ZELResult getBytes(int32_t ordinal, int64_t blobOffset, BYTE* value, int64_t valueOffset,
                     int64_t length, int64_t* returnLength, BOOL32* isNull) override;

  SQLCommand* command;  // the owning command's driver command, not counted; null once it closed
  ZEL3Command* owner;   // null once the command closed
  ZEL3ParameterRow* nextRow;  // the owner's list of open rows

 private:
  // The description of ordinal, or null after recording ZEL_ERR_OUTOFRANGE.
  ZELParameter* described(int32_t ordinal);
  ZELResult passValue(int32_t ordinal, ZELParameter* p, int32_t lPrecision, int32_t lScale,
                      int64_t length, void* buffer, BOOL bIsNull);
};

// ---- Command --------------------------------------------------------------------------------

class ZEL3Command final : public CommonCommand, public ZEL3Child {
 public:
  // Takes over the caller's reference on command.
  ZEL3Command(SQLCommand* command, int32_t isStoredProcedure);
  ~ZEL3Command();

  void orphan() override;

  ZELResult getErrorMessageLength(ZELResult lastErrorCode, int32_t* length) override;
  ZELResult getErrorMessage(ZELResult lastErrorCode, unsigned short* errorMessage) override;
  ZELResult close() override;
  // The new row becomes the one execute declares; earlier rows stay usable until closed.
  ZELResult createParameterRow(ZELParameterRow** returnParameterRow) override;
  ZELResult prepare(unsigned short* commandText, int32_t count) override;
  // *reader is null when the statement yields no rows or fails; a cursor handed out with a
  // failure is released.
  ZELResult execute(ZELReader** reader) override;
  ZELResult executeImmediate(unsigned short* commandText, ZELReader** reader) override;
  ZELResult getNextReader(ZELReader** reader) override;
  ZELResult getRowsAffected(int64_t* rows) override;
  ZELResult setMaxBlobSize(int64_t maxBlobSize) override;
  ZELResult setRowSetSize(int64_t maxRows) override;
  // The count given to prepare.
  ZELResult getParameterCount(int32_t* parameterCount) override;
  // From the newest parameter row's description: ZEL_ERR_NOTSUPPORTED without a row,
  // ZEL_ERR_OUTOFRANGE for an ordinal it does not describe.
  ZELResult getParameterType(int32_t ordinal, int32_t* zelType, int32_t* zelSubType,
                             int64_t* size, int64_t* precision, int32_t* scale,
                             BOOL32* nullable) override;
  // Through the driver command's getOption(eCommGetVendorProperty), as the connection's.
  ZELResult getVendorProperty(unsigned short* name, unsigned short* value,
                              int32_t maxLength) override;

  // Batches (Zel3Batch.cpp) over the driver command's eCommBlockWrite: the parameter sets are
  // kept by the driver, the current one being set batchSets.
  ZELResult addBatch() override;
  ZELResult executeBatch(int64_t* rowsAffected, int64_t* setsDone) override;
  ZELResult clearBatch() override;

  // Called by a closing row.
  void forgetRow(ZEL3ParameterRow* row);

  SQLCommand* command;  // null once orphaned
  int32_t isStoredProcedure;
  ZEL3ParameterRow* rows;  // open rows made by createParameterRow, newest first
  ZEL3SharedColumns* sharedColumns;  // holds columnList, the list of execute results
  // Sets kept by addBatch; the row's values go to set batchSets from then on (0: no batch, the
  // description's child position is passed as always).
  int32_t batchSets = 0;
  ZEL3ReaderList readers;  // open readers of its results

 private:
  void releaseColumns();
  // Closes the readers and the driver command.
  void releaseDriver();
  // The answer of every call that needs the driver command after orphan().
  ZELResult orphaned();
  // Tells the driver whether the text is a procedure call; its refusal, unless a driver without
  // the option is asked for a plain statement.
  ZELResult markProcedure();
  // Wraps the cursor of a driver call that returned rc; the cursor is released on failure.
  ZELResult wrapCursor(ZELResult rc, SQLCursor* cursor, ZELReader** reader, bool shared);
};
