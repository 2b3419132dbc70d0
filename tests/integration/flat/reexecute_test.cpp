// Executions of one prepared statement whose result shape follows its parameter: each reader
// must describe the result it reads, or a host sizing its buffers from the description is
// handed more than it made room for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "flatenv.h"

namespace {

using namespace flattest;

TEST(FlatReexecute, EachExecutionDescribesItsOwnResult) {
  Session session;
  ASSERT_EQ(0, session.Open());
  Handle command, row, reader;
  session.Command(command);
  Wide sql("SELECT CONCAT('a', ?) AS v");
  ASSERT_EQ(0, F().ZELCommand_Prepare(command, sql.W(), 1));
  ASSERT_EQ(0, F().ZELCommand_CreateParameterRow(command, row.Out()));
  ASSERT_EQ(0, F().ZELParameterRow_SetParameterType(static_cast<ZELParameterRow*>(row.h), 0,
                                                    nullptr, 0, paramIN, ltSTRING, 0, 2000, 2000,
                                                    0));
  for (size_t size : {1, 1000, 10}) {
    SCOPED_TRACE(size);
    std::string value(size, 'x');
    ASSERT_EQ(0, F().ZELWritableRow_SetString(row, 0, &value[0], static_cast<int64_t>(size)));
    ZELResult rc = F().ZELCommand_Execute(command, reader.Out());
    ASSERT_EQ(0, rc) << Message(command, rc);
    unsigned short name[64];
    int32_t type = 0, subType = 0, length = 0, precision = 0, scale = 0, flags = 0;
    ASSERT_EQ(0, F().ZELReader_GetColumnMetadata(reader, 0, name, &type, &subType, &length,
                                                 &precision, &scale, &flags));
    ASSERT_EQ(0, F().ZELReader_Next(reader));
    std::vector<char> text(4096, 0);
    BOOL32 isNull = 1;
    ASSERT_EQ(0, F().ZELRow_GetString(reader, 0, text.data(), &isNull));
    EXPECT_EQ(0, isNull);
    EXPECT_EQ(size + 1, std::strlen(text.data()));
    EXPECT_GE(static_cast<size_t>(length), std::strlen(text.data()) + 1)
        << "the described length has room for the value and its terminator";
    reader.Close();
  }
}

}  // namespace
