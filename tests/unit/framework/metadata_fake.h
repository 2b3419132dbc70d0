// A metadata command whose database answers and request results are chosen by the test; shared
// by the framework's metadata tests.
#pragma once

#include <string>

#include "ZELMetaData.h"

// Answers the quote question with a chosen character and records which request ran.
class FakeMetaDataCommand : public CommonMetaDataCommand {
 public:
  // Both message calls read the inherited error record, which lets a test see what the framework
  // recorded on this command.
  ZELResult getErrorMessageLength(ZELResult code, int32_t* length) override {
    return error.getErrorMessageLength(code, length);
  }
  ZELResult getErrorMessage(ZELResult code, unsigned short* message) override {
    return error.getErrorMessage(code, message);
  }
  // The object deletes itself, so it must come from new and must not be used after this call.
  ZELResult close() override {
    delete this;
    return ZEL_OK;
  }
  ZELResult createParameterRow(ZELParameterRow**) override { return ZEL_ERR_NOTSUPPORTED; }

  // Writes two units whatever maxLength says and only notes that value, so the caller's buffer
  // needs room for two.
  ZELResult getQuoteChar(unsigned short* value, int32_t maxLength) override {
    ++quoteCalls;
    lastQuoteMaxLength = maxLength;
    value[0] = quote;
    value[1] = 0;  // the terminator lands in the second unit, as a driver writes it
    return ZEL_OK;
  }
  // Differs from the default of quote, so a reader column that asked the wrong method would show
  // the wrong character.
  ZELResult getProcedureQuoteChar(unsigned short* value, int32_t) override {
    value[0] = u'`';
    value[1] = 0;
    return ZEL_OK;
  }
  ZELResult getDefaultSchema(unsigned short* value, int32_t) override {
    value[0] = 0;
    return ZEL_OK;
  }
  ZELResult getSupportsTransactions(BOOL32* value) override {
    *value = transactions;
    return ZEL_OK;
  }
  ZELResult getSupportsNestedTransactions(BOOL32* value) override {
    *value = nestedTransactions;
    return ZEL_OK;
  }
  ZELResult getMaxCommands(int32_t* value) override {
    *value = maxCommands;
    // The value is written even when a test has chosen a failure code here.
    return maxCommandsResult;
  }
  ZELResult getSupportsRowSetSize(BOOL32* value) override {
    *value = rowSetSize;
    return ZEL_OK;
  }
  // This and the requests below leave the reader argument as the caller set it, even when they
  // return ZEL_OK.
  ZELResult getTables(ZELReader**) override { return ran("tables"); }
  ZELResult getTableColumns(ZELReader**) override { return ran("columns"); }
  ZELResult getProcedures(ZELReader**) override { return ran("procedures"); }
  ZELResult getProcedureParameters(ZELReader**) override { return ran("parameters"); }
  ZELResult getPackages(ZELReader**) override { return ran("packages"); }
  ZELResult getUserNames(ZELReader**) override { return ran("users"); }
  ZELResult getPrimaryKeys(ZELReader**) override { return ran("primarykeys"); }
  ZELResult getIndexes(ZELReader**) override { return ran("indexes"); }

  // Shared end of the request methods: notes the name, replacing an earlier one, and returns the
  // result the test chose.
  ZELResult ran(const char* name) {
    request = name;
    return requestResult;
  }

  unsigned short quote = u'\'';
  int quoteCalls = 0;
  // Stays -1 until the quote character has been asked for.
  int32_t lastQuoteMaxLength = -1;
  BOOL32 transactions = 1;
  BOOL32 nestedTransactions = 0;
  BOOL32 rowSetSize = 1;
  int32_t maxCommands = 7;
  ZELResult maxCommandsResult = ZEL_OK;
  // Empty as long as no request method has run.
  std::string request;
  ZELResult requestResult = ZEL_OK;
};
