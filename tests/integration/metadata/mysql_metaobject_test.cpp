// The MySQL connection's SQLMetaData on the object interface, where the flat commands cannot
// reach: its options, every object list, the index and procedure masks, and its refusals (a
// name that is no UTF-16, a missing output pointer, a streamed result holding the connection).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "objenv.h"

namespace {

using Lines = std::vector<std::string>;

// Every row of a cursor, columns joined by "|", NULL as "NULL".
Lines Rows(SQLCursor *cursor) {
  Lines rows;
  unsigned short count = 0;
  EXPECT_EQ(cursor->getColumnCount(&count), 0);
  // The bound keeps a cursor that never reports its end from hanging the test. Any nonzero result
  // of next(), an error as well as the end of the rows, ends the loop.
  for (int guard = 0; guard < 100000 && cursor->next() == 0; ++guard) {
    std::string row;
    for (unsigned short c = 1; c <= count; ++c) {
      unsigned short type = 0, sub = 0;
      uint32_t length = 0;
      cursor->getColumnType(c, &type, &sub);
      cursor->getColumnLength(c, &length);
      BOOL isNull = 0;
      std::string value;
      // Just two ways of reading are needed: wide text, and a 32-bit integer for everything else.
      // The length counts bytes, so half of it plus one gives the UTF-16 units with room for the
      // terminator.
      if (type == ltWIDESTRING) {
        std::vector<unsigned short> text(length / 2 + 1, 0);
        EXPECT_EQ(cursor->getWideString(c, text.data(), &isNull), 0);
        value = zeltest::utf8(text.data());
      } else {
        int32_t number = 0;
        EXPECT_EQ(cursor->getLong(c, &number, &isNull), 0);
        value = std::to_string(number);
      }
      // The NULL flag wins over whatever the buffer holds, so a NULL number shows as "NULL" and
      // not as 0.
      row += (c > 1 ? "|" : "") + (isNull ? std::string("NULL") : value);
    }
    rows.push_back(row);
  }
  return rows;
}

// One column of every row.
Lines Column(const Lines &rows, int column) {
  Lines out;
  for (const std::string &row : rows) {
    size_t start = 0;
    // Columns count from 0, and each step moves past one bar. For "x|yy|z" and column 1, start
    // becomes 2 and the next bar is at 4, which cuts out "yy". For the last column no bar is
    // found, and substr stops at the end of the row.
    for (int i = 0; i < column; ++i) start = row.find('|', start) + 1;
    out.push_back(row.substr(start, row.find('|', start) - start));
  }
  return out;
}

std::string Message(SQLMetaData *meta) {
  unsigned short length = 0;
  EXPECT_EQ(meta->getErrorMessageLen(&length), 0);
  // Filled with 0xFFFF rather than zeros, so the end of the text must come from getErrorMessage
  // itself and not from the buffer's initial contents.
  std::vector<unsigned short> text(length + 1u, 0xFFFF);
  EXPECT_EQ(meta->getErrorMessage(text.data()), 0);
  return zeltest::utf8(text.data());
}

// Each test gets a schema of its own with one object of every kind the lists and masks tell apart:
// a table with a primary, a unique and a plain index, a view, a procedure and a function.
class MySQLMetaObject : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(conn.Open("utf8mb4"), 0);
    objenv::Command cmd(conn.p);
    // The order matters: leftovers are dropped first, and the view needs table k to exist. A
    // failing statement ends SetUp before the metadata object is fetched, so meta stays null.
    for (const std::string &sql :
         {"DROP DATABASE IF EXISTS " + s, "CREATE DATABASE " + s,
          "CREATE TABLE " + s + ".k (a INT PRIMARY KEY, b INT, c INT, UNIQUE KEY u (b), KEY n (c))",
          "CREATE VIEW " + s + ".v AS SELECT a FROM " + s + ".k",
          "CREATE PROCEDURE " + s + ".p() SELECT 1",
          "CREATE FUNCTION " + s + ".f() RETURNS INT DETERMINISTIC RETURN 1"})
      ASSERT_EQ(cmd.Run(sql), 0) << sql << ": " << cmd.Error();
    ASSERT_EQ(conn.p->getSQLMetaData(&meta), 0);
    ASSERT_NE(meta, nullptr);
  }
  void TearDown() override {
    // SetUp may have stopped early, hence the null check. The metadata object is released while
    // conn, a member destroyed after TearDown, still exists.
    if (meta) meta->Release();
    objenv::Command cmd(conn.p);
    cmd.Run("DROP DATABASE IF EXISTS " + s);
  }
  // Reads a text option. The room is given in characters without the terminator, for which the
  // buffer has one unit more. The length the driver tells goes to pLen if the caller wants it.
  std::string Text(eSQLMetaDataOption option, short room = 200, short *pLen = nullptr) {
    std::vector<unsigned short> text(static_cast<size_t>(room) + 1, 0xFFFF);
    short len = -1;
    EXPECT_EQ(meta->getOption(option, reinterpret_cast<pLONGP>(text.data()), room, &len), 0);
    if (pLen) *pLen = len;
    return zeltest::utf8(text.data());
  }
  // Reads a numeric option into a LONGP; the starting value of -1 differs from every number the
  // tests expect.
  LONGP Number(eSQLMetaDataOption option) {
    LONGP value = -1;
    short len = 0;
    EXPECT_EQ(meta->getOption(option, &value, 8, &len), 0);
    return value;
  }

  // The process id keeps two runs on the same server out of each other's schema.
  const std::string s = "zeltest_metaobj" + std::to_string(getpid());
  objenv::Connection conn;
  SQLMetaData *meta = nullptr;
};

TEST_F(MySQLMetaObject, Options) {
  objenv::Command cmd(conn.p);
  objenv::Cursor cur;
  // The server's own answers are the reference, so the test depends on no particular database name
  // or version.
  ASSERT_EQ(cmd.Run("SELECT DATABASE(), VERSION()", &cur), 0);
  Lines server = Rows(cur.p);
  ASSERT_EQ(server.size(), 1u);
  const std::string database = server[0].substr(0, server[0].find('|'));
  cur.Reset();

  // A room of 1 suffices for the one-character quote, which shows that the terminator is not
  // counted in the room.
  EXPECT_EQ(Text(eMetaObjectQuoteChar, 1), "`");
  EXPECT_EQ(Number(eMetaMaxObjectNameLength), 64);
  // The two option names differ by a single letter but have opposite answers; take care not to
  // swap them.
  EXPECT_EQ(Number(eMetaSupportsTransaction), 1);
  EXPECT_EQ(Number(eMetaSupportsTransactions), 0);
  EXPECT_EQ(Text(eMetaDefaultSchemaName), database);
  EXPECT_EQ(Text(eMetaDatabaseName), database);
  EXPECT_EQ(database + "|" + Text(eMetaDatabaseVersion), server[0]);
  EXPECT_EQ(Text(eMetaSchemaName), database) << "no schema set: the current database";
  objenv::Wide schema(s);
  EXPECT_EQ(meta->setOption(eMetaSchemaName, schema.L()), 0);
  EXPECT_EQ(Text(eMetaSchemaName), s);
  // A null value takes the schema setting back, after which the option answers with the current
  // database again.
  EXPECT_EQ(meta->setOption(eMetaSchemaName, 0), 0);
  EXPECT_EQ(Text(eMetaSchemaName), database);
  // A text that does not fit is not written in part; its length is told.
  short len = 0;
  // This needs a current database whose name has more than two characters; a shorter one would fit
  // the room and come back whole.
  EXPECT_EQ(Text(eMetaDefaultSchemaName, 2, &len), "");
  EXPECT_EQ(len, static_cast<short>(database.size()));
  objenv::Wide package("pkg");
  EXPECT_EQ(meta->setOption(eMetaPackageName, package.L()), ZEL_ERR_NOTSUPPORTED);
  EXPECT_EQ(Message(meta), "MySQL has no packages");
  LONGP value = 0;
  short length = 0;
  EXPECT_EQ(meta->getOption(eMetaMaxSQLLength, &value, 8, &length), ZEL_ERR_NOTSUPPORTED);
}

TEST_F(MySQLMetaObject, ObjectListsAndMasks) {
  objenv::Wide schema(s);
  // The calls below that pass a null name depend on this setting to stay inside the test's schema.
  ASSERT_EQ(meta->setOption(eMetaSchemaName, schema.L()), 0);
  objenv::Cursor cur;
  struct ListCase {
    eSQLObjectType type;
    Lines names;  // empty: only checked to be a list
  } lists[] = {{eObjTypeTable, {"k"}},
               {eObjTypeView, {"v"}},
               {eObjTypeProcedure, {"f", "p"}},
               {eObjTypeDatabase, {}},
               {eObjTypeUser, {}}};
  for (const ListCase &c : lists) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(meta->getObjectList(c.type, cur.Out()), 0) << Message(meta);
    Lines names = Rows(cur.p);
    if (!c.names.empty()) {
      // Order counts here: the function f comes before the procedure p because routines are listed
      // by name, not by kind.
      EXPECT_EQ(names, c.names);
    } else {
      EXPECT_FALSE(names.empty());
    }
    // The server may hold any other databases, so only the presence of the test's own one is
    // checked.
    if (c.type == eObjTypeDatabase) {
      EXPECT_NE(std::find(names.begin(), names.end(), s), names.end());
    }
  }
  for (eSQLObjectType type :
       {eObjTypeDataType, eObjTypeSynonym, eObjTypeRole, eObjTypeUDT, eObjTypePackage}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(meta->getObjectList(type, cur.Out()), ZEL_ERR_NOTSUPPORTED);
    EXPECT_EQ(Message(meta), "MySQL has no objects of this type to list");
  }

  objenv::Wide table("k");
  // Expected index names per mask, the primary key first and the others by name. A mask of 0 and
  // eSQLNonUnique both give every index, while eSQLUnique includes the primary key, so adding
  // eSQLPrimaryKey to it changes nothing.
  struct MaskCase {
    uint32_t mask;
    Lines indexes;
  } masks[] = {{0, {"PRIMARY", "n", "u"}},
               {eSQLNonUnique, {"PRIMARY", "n", "u"}},
               {eSQLUnique, {"PRIMARY", "u"}},
               {eSQLPrimaryKey, {"PRIMARY"}},
               {eSQLPrimaryKey | eSQLUnique, {"PRIMARY", "u"}}};
  for (const MaskCase &c : masks) {
    SCOPED_TRACE(c.mask);
    ASSERT_EQ(meta->getIndices(table.W(), c.mask, cur.Out()), 0);
    EXPECT_EQ(Column(Rows(cur.p), 3), c.indexes);
  }
  // Shared by the table and the routine masks, since both results carry the object's name in
  // column 2. A mask of 0 means every kind; the system table mask finds nothing in a user schema.
  struct TypeCase {
    uint32_t mask;
    Lines names;
  } tables[] = {{0, {"k", "v"}}, {eSQLTable, {"k"}}, {eSQLView, {"v"}}, {eSQLSystemTable, {}}},
    procedures[] = {{0, {"f", "p"}}, {eSQLProcedure, {"p"}}, {eSQLFunction, {"f"}}};
  for (const TypeCase &c : tables) {
    SCOPED_TRACE(c.mask);
    ASSERT_EQ(meta->getTables(nullptr, c.mask, cur.Out()), 0);
    EXPECT_EQ(Column(Rows(cur.p), 2), c.names);
  }
  for (const TypeCase &c : procedures) {
    SCOPED_TRACE(c.mask);
    ASSERT_EQ(meta->getProcedures(nullptr, c.mask, cur.Out()), 0);
    EXPECT_EQ(Column(Rows(cur.p), 2), c.names);
  }
  // Null names: every table's columns, every routine's parameters.
  ASSERT_EQ(meta->getColumns(nullptr, nullptr, 0, cur.Out()), 0);
  // The first three are the columns of table k, the last is the single column of view v: views are
  // included.
  EXPECT_EQ(Column(Rows(cur.p), 3), (Lines{"a", "b", "c", "a"}));
  // Procedure p has no parameters and gives no row. Function f gives one for its return value, and
  // column 2 holds the routine's name.
  ASSERT_EQ(meta->getProcedureParams(nullptr, nullptr, cur.Out()), 0);
  EXPECT_EQ(Column(Rows(cur.p), 2), Lines{"f"}) << "the function's result";
}

TEST_F(MySQLMetaObject, Refusals) {
  objenv::Cursor cur;
  // 0xD800 is the first half of a surrogate pair, and the terminator follows where the second half
  // would have to be.
  unsigned short loneSurrogate[] = {'k', 0xD800, 0};
  EXPECT_EQ(meta->getTables(loneSurrogate, 0, cur.Out()), ZEL_ERR_INVALIDPARAM);
  EXPECT_EQ(Message(meta), "A name is not valid UTF-16 text");
  EXPECT_EQ(meta->getTables(nullptr, 0, nullptr), ZEL_ERR_NOMEMORY);
  EXPECT_EQ(meta->getObjectList(eObjTypeTable, nullptr), ZEL_ERR_NOMEMORY);

  // A streamed result with rows unread holds the connection.
  objenv::Connection streaming;
  ASSERT_EQ(streaming.Open("utf8mb4", "", "ResultMode=Stream"), 0);
  SQLMetaData *streamMeta = nullptr;
  ASSERT_EQ(streaming.p->getSQLMetaData(&streamMeta), 0);
  {
    objenv::Command cmd(streaming.p);
    objenv::Cursor rows;
    // seq_1_to_100 is a virtual table of MariaDB's Sequence engine, so this part needs a server
    // that has it. One row is read below and 99 stay pending.
    ASSERT_EQ(cmd.Run("SELECT seq FROM seq_1_to_100", &rows), 0) << cmd.Error();
    ASSERT_EQ(rows.p->next(), 0);
    EXPECT_EQ(streamMeta->getTables(nullptr, 0, cur.Out()), ZEL_ERR_NOTSUPPORTED);
    EXPECT_NE(Message(streamMeta).find("A streamed result is still open"), std::string::npos);
  }
  // The block's end has destroyed the cursor and the command. The same metadata object then works,
  // so the refusal left no lasting state in it.
  EXPECT_EQ(streamMeta->getTables(nullptr, 0, cur.Out()), 0) << "free again once it is closed";
  cur.Reset();
  streamMeta->Release();
}

}  // namespace
