// The MySQL driver's metadata through the flat metadata commands, on a schema of the test's own:
// every answer is compared with what information_schema holds, read with a plain query on the
// same connection, and every column type with the description a query's result column gets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "flatenv.h"

namespace {

using flattest::F;
using flattest::Handle;
using flattest::Wide;
using Lines = std::vector<std::string>;

// Every row of a reader, its columns joined by "|", NULL as "NULL".
Lines Rows(void* reader) {
  Lines rows;
  int32_t count = 0;
  EXPECT_EQ(0, F().ZELReader_GetColumnCount(reader, &count));
  for (int guard = 0; guard < 100000 && F().ZELReader_Next(reader) == 0; ++guard) {
    std::string row;
    for (int32_t i = 0; i < count; ++i) row += (i ? "|" : "") + flattest::ValueText(reader, i);
    rows.push_back(row);
  }
  return rows;
}

// Some columns of every row, in the order given.
Lines Pick(const Lines& rows, std::vector<int> columns) {
  Lines picked;
  for (const std::string& row : rows) {
    std::vector<std::string> cells;
    size_t start = 0;
    for (size_t bar; (bar = row.find('|', start)) != std::string::npos; start = bar + 1)
      cells.push_back(row.substr(start, bar - start));
    cells.push_back(row.substr(start));
    std::string out;
    for (size_t i = 0; i < columns.size(); ++i)
      out += (i ? "|" : "") + cells.at(static_cast<size_t>(columns[i]));
    picked.push_back(out);
  }
  return picked;
}

class MySQLMetaData : public testing::Test {
 protected:
  static std::string Suffix() { return std::to_string(getpid()); }
  // Two schemas of the test's own (the valgrind run may share the server at the same moment).
  const std::string a = "zeltest_meta" + Suffix() + "a";
  const std::string b = "zeltest_meta" + Suffix() + "b";

  void SetUp() override { Open(true); }
  void TearDown() override {
    if (sql.h) Sql("DROP DATABASE IF EXISTS " + a), Sql("DROP DATABASE IF EXISTS " + b);
  }
  void Open(bool unicode, const std::string& settings = "", bool withMeta = true) {
    meta.Close();
    sql.Close();
    session.connection.Close();
    session.driver.Close();
    flattest::Props loader;
    flattest::LoaderProps(loader);
    unsigned short message[256] = {};
    ASSERT_EQ(0, F().ZELLoader_GetDriver(loader.Count(), loader.Names(), loader.Values(), message,
                                         session.driver.Out()));
    ASSERT_EQ(0, F().ZELDriver_CreateConnection(session.driver, session.connection.Out()));
    flattest::Props props;
    flattest::ConnectProps(props);
    if (unicode) props.Set("ServerCharSet", "utf8mb4");
    if (!settings.empty()) props.Set("ConnectionString", settings);
    ASSERT_EQ(0, F().ZELConnection_Connect(session.connection, props.Count(), props.Names(),
                                           props.Values()));
    session.Command(sql);
    if (withMeta) session.Command(meta, "ZEL.MetaData");
  }
  void Sql(const std::string& text) {
    Wide w(text);
    void* reader = nullptr;
    ASSERT_EQ(0, F().ZELCommand_ExecuteImmediate(sql, w.W(), &reader))
        << text << ": " << flattest::Message(sql, 1);
    if (reader) F().ZELBase_Close(reader);
  }
  Lines Query(const std::string& text) {
    Wide w(text);
    void* reader = nullptr;
    EXPECT_EQ(0, F().ZELCommand_ExecuteImmediate(sql, w.W(), &reader)) << text;
    Lines rows = reader ? Rows(reader) : Lines{};
    if (reader) F().ZELBase_Close(reader);
    return rows;
  }
  // A metadata command's result code and rows.
  ZELResult Meta(const std::string& text, Lines* rows) {
    Wide w(text);
    void* reader = nullptr;
    ZELResult rc = F().ZELCommand_ExecuteImmediate(meta, w.W(), &reader);
    rows->clear();
    if (reader) {
      *rows = Rows(reader);
      F().ZELBase_Close(reader);
    }
    return rc;
  }
  Lines Meta(const std::string& text) {
    Lines rows;
    EXPECT_EQ(0, Meta(text, &rows)) << text << ": " << flattest::Message(meta, 1);
    return rows;
  }
  void Schemas() {
    Sql("DROP DATABASE IF EXISTS " + a);
    Sql("DROP DATABASE IF EXISTS " + b);
    Sql("CREATE DATABASE " + a + " CHARACTER SET utf8mb4");
    Sql("CREATE DATABASE " + b + " CHARACTER SET utf8mb4");
  }

  flattest::Session session;
  Handle sql, meta;
};

// The types of the cursor type tests and a few more: each column of GetColumns is described as
// the same column of a query is, on a Unicode and on an ANSI connection, and its name, position,
// type text, nullability, default and auto-increment are what information_schema holds.
TEST_F(MySQLMetaData, ColumnsAreDescribedAsTheCursorDescribesThem) {
  const char* types[] = {
      "INT AUTO_INCREMENT PRIMARY KEY", "TINYINT", "TINYINT UNSIGNED", "SMALLINT",
      "SMALLINT UNSIGNED", "MEDIUMINT", "MEDIUMINT UNSIGNED", "INT UNSIGNED", "BIGINT",
      "BIGINT UNSIGNED", "DECIMAL(10,2)", "DECIMAL(65,30)", "DECIMAL(5,0)",
      "DECIMAL(7,3) UNSIGNED ZEROFILL", "FLOAT", "FLOAT(7,3)", "DOUBLE", "DOUBLE(10,4)", "DATE",
      "TIME", "TIME(3)", "DATETIME", "DATETIME(6)", "TIMESTAMP NULL", "TIMESTAMP(2) NOT NULL "
      "DEFAULT CURRENT_TIMESTAMP(2)", "YEAR", "CHAR(10)", "VARCHAR(40) NOT NULL DEFAULT 'x''y'",
      "TINYTEXT", "TEXT", "MEDIUMTEXT", "LONGTEXT", "TINYBLOB", "BLOB", "MEDIUMBLOB", "LONGBLOB",
      "BINARY(4)", "VARBINARY(10)", "BIT(10)", "BIT(64)", "ENUM('a','bcd') DEFAULT 'bcd'",
      "SET('x','yy')", "VARCHAR(10) COLLATE utf8mb4_bin", "TEXT COLLATE utf8mb4_bin",
      "CHAR(5) CHARACTER SET latin1", "VARCHAR(5) CHARACTER SET utf8mb3", "JSON",
      "TEXT CHARACTER SET ucs2", "INT NOT NULL DEFAULT 42", "INET6", "UUID", "INET4"};
  struct Mode {
    const char* name;
    bool unicode;
    const char* settings;
  } modes[] = {{"Unicode", true, ""}, {"ANSI", false, ""}, {"BinaryAsText", true, "BinaryAsText=1"}};
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    Open(mode.unicode, mode.settings);
    Schemas();
    std::string create = "CREATE TABLE " + a + ".t (";
    for (size_t i = 0; i < std::size(types); ++i)
      create += (i ? ", c" : "c") + std::to_string(i) + " " + types[i];
    Sql(create + ") CHARACTER SET utf8mb4");

    // What a query's result columns are described as.
    Lines described;
    {
      Wide w("SELECT * FROM " + a + ".t");
      void* reader = nullptr;
      ASSERT_EQ(0, F().ZELCommand_ExecuteImmediate(sql, w.W(), &reader));
      for (int32_t i = 0; i < static_cast<int32_t>(std::size(types)); ++i) {
        unsigned short name[256];
        int32_t type, sub, length, precision, scale, flags;
        ASSERT_EQ(0, F().ZELReader_GetColumnMetadata(reader, i, name, &type, &sub, &length,
                                                     &precision, &scale, &flags));
        described.push_back(flattest::Narrow(name) + "|" + std::to_string(type) + "|" +
                            std::to_string(sub) + "|" + std::to_string(length) + "|" +
                            std::to_string(precision) + "|" + std::to_string(scale));
      }
      F().ZELBase_Close(reader);
    }
    Lines columns = Meta("GetColumns " + a + ".t.%");
    ASSERT_EQ(columns.size(), std::size(types));
    // COLUMN_DATATYPE .. COLUMN_SCALE as a 16-bit precision and scale land in the reader.
    Lines got;
    for (const std::string& row : Pick(columns, {3, 5, 6, 8, 9, 10})) got.push_back(row);
    for (size_t i = 0; i < described.size(); ++i) {
      SCOPED_TRACE(types[i]);
      // The reader keeps the low 16 bits of precision and scale.
      std::vector<std::string> cells;
      std::string row = got[i];
      size_t start = 0;
      for (size_t bar; (bar = row.find('|', start)) != std::string::npos; start = bar + 1)
        cells.push_back(row.substr(start, bar - start));
      cells.push_back(row.substr(start));
      for (int c : {4, 5}) cells[c] = std::to_string(std::stoi(cells[c]) & 0xFFFF);
      // The flat reader counts a VARBYTES value without its 2-byte length.
      if (cells[1] == std::to_string(ltVARBYTES))
        cells[3] = std::to_string(std::stoi(cells[3]) - 2);
      std::string fixed = cells[0];
      for (size_t c = 1; c < cells.size(); ++c) fixed += "|" + cells[c];
      EXPECT_EQ(fixed, described[i]);
    }
    EXPECT_EQ(Pick(columns, {0, 1, 2, 3, 4, 7, 11, 12, 13}),
              Query("SELECT CAST(NULL AS CHAR), TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, "
                    "ORDINAL_POSITION, CAST(COLUMN_TYPE AS CHAR(200)), IS_NULLABLE = 'YES', "
                    "CAST(COLUMN_DEFAULT AS CHAR(200)), EXTRA LIKE "
                    "'%auto_increment%' FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" +
                    a + "' AND TABLE_NAME = 't' ORDER BY ORDINAL_POSITION"));
    // One column by name, and a pattern of names.
    EXPECT_EQ(Pick(Meta("GetColumns " + a + ".t.c12"), {3, 4}), Lines{"c12|13"});
    EXPECT_EQ(Pick(Meta("GetColumns " + a + ".t.c1_"), {3}),
              (Lines{"c10", "c11", "c12", "c13", "c14", "c15", "c16", "c17", "c18", "c19"}));
  }
}

// Tables, views, system tables and a temporary table, in two schemas that both have a table of
// the same name; each mask against the server's own list.
TEST_F(MySQLMetaData, TablesViewsSystemAndTemporaryTables) {
  Schemas();
  for (const std::string& s : {a, b}) {
    Sql("CREATE TABLE " + s + ".same (id INT)");
    Sql("CREATE TABLE " + s + ".only_" + (s == a ? "a" : "b") + " (id INT)");
  }
  Sql("CREATE VIEW " + a + ".v_same AS SELECT id FROM " + a + ".same");
  Sql("CREATE TEMPORARY TABLE " + a + ".tmp (id INT)");
  const std::string server = "SELECT CAST(NULL AS CHAR), TABLE_SCHEMA, TABLE_NAME, CASE WHEN TABLE_TYPE = "
                             "'VIEW' THEN 2 WHEN TABLE_TYPE = 'TEMPORARY' THEN 16 ELSE 1 END "
                             "FROM information_schema.TABLES WHERE TABLE_SCHEMA = ";
  struct Case {
    std::string text;
    std::string where;  // the same as a plain query of information_schema
  } cases[] = {
      {"GetTables " + a + ".%", "'" + a + "' AND TABLE_TYPE <> 'TEMPORARY'"},
      {"GetTables " + a + ".% Table", "'" + a + "' AND TABLE_TYPE = 'BASE TABLE'"},
      {"GetTables " + a + ".% View", "'" + a + "' AND TABLE_TYPE = 'VIEW'"},
      {"GetTables " + a + ".% Table;View", "'" + a + "' AND TABLE_TYPE IN ('BASE TABLE','VIEW')"},
      {"GetTables " + a + ".% TempTable", "'" + a + "' AND TABLE_TYPE = 'TEMPORARY'"},
      {"GetTables " + b + ".%", "'" + b + "'"},
      {"GetTables " + b + ".same", "'" + b + "' AND TABLE_NAME = 'same'"},
      {"GetTables " + a + ".s%e Table;View", "'" + a + "' AND TABLE_NAME LIKE 's%e'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Lines expected = Query(server + c.where + " ORDER BY TABLE_NAME");
    EXPECT_EQ(Meta(c.text), expected);
  }
  EXPECT_EQ(Meta("GetTables " + b + ".same").size(), 1u) << "one schema's table, not both";
  // A temporary table is not one of the schema's tables (unless the server lists it so).
  for (const std::string& row : Meta("GetTables " + a + ".% Table"))
    EXPECT_EQ(row.find("|tmp|"), std::string::npos);
  // The system schemas hold system tables only (the test login sees information_schema's).
  Lines system = Meta("GetTables information_schema.% SystemTable");
  EXPECT_EQ(Pick(system, {2}), Query("SELECT TABLE_NAME FROM information_schema.TABLES WHERE "
                                     "TABLE_SCHEMA = 'information_schema' ORDER BY TABLE_NAME"));
  ASSERT_FALSE(system.empty());
  EXPECT_EQ(Pick(system, {3})[0], "4");
  EXPECT_EQ(Meta("GetTables information_schema.% Table;View"), Lines{});
}

// A primary key, a composite unique key, a composite index with a descending part and a plain
// index: every index in key order, as information_schema lists them.
TEST_F(MySQLMetaData, IndexesAndKeysInKeyOrder) {
  Schemas();
  Sql("CREATE TABLE " + a + ".k (a INT, b INT, c VARCHAR(10), d INT, PRIMARY KEY (b, a), "
      "UNIQUE KEY uq_cd (c, d), KEY ix_desc (d DESC, c), KEY ix_c (c))");
  Lines indexes = Meta("GetIndexes " + a + ".k");
  EXPECT_EQ(indexes,
            Query("SELECT CAST(NULL AS CHAR), TABLE_SCHEMA, TABLE_NAME, INDEX_NAME, COLUMN_NAME, "
                  "SEQ_IN_INDEX, CASE WHEN INDEX_NAME = 'PRIMARY' THEN 6 WHEN NON_UNIQUE = 0 "
                  "THEN 2 ELSE 1 END, CAST(COLLATION AS CHAR) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = '" + a +
                  "' AND TABLE_NAME = 'k' ORDER BY INDEX_NAME <> 'PRIMARY', INDEX_NAME, "
                  "SEQ_IN_INDEX"));
  EXPECT_EQ(Pick(indexes, {3, 4, 5, 6, 7}),
            (Lines{"PRIMARY|b|1|6|A", "PRIMARY|a|2|6|A", "ix_c|c|1|1|A", "ix_desc|d|1|1|D",
                   "ix_desc|c|2|1|A", "uq_cd|c|1|2|A", "uq_cd|d|2|2|A"}));
  Lines none;
  EXPECT_EQ(ZEL_ERR_INVALIDPARAM, Meta("GetIndexes", &none)) << "a table name is required";
  EXPECT_EQ(ZEL_ERR_INVALIDPARAM, Meta("GetColumns " + a, &none));
  EXPECT_EQ(ZEL_ERR_NOSCHEMA, Meta("GetIndexes k", &none)) << "and a schema";
  EXPECT_EQ(ZEL_ERR_NOSCHEMA, Meta("GetColumns k.%", &none));
  EXPECT_EQ(ZEL_ERR_NOSCHEMA, Meta("GetTables %.k", &none));
}

// Procedures and functions with every parameter mode, and their parameters with types as a
// column of the same type gets them.
TEST_F(MySQLMetaData, ProceduresFunctionsAndTheirParameters) {
  Schemas();
  Sql("CREATE PROCEDURE " + a + ".p_all(IN pi INT, OUT po DECIMAL(10,2), INOUT pio VARCHAR(20)) "
      "SET po = pi, pio = CONCAT(pio, 'x')");
  Sql("CREATE FUNCTION " + a + ".f_add(x BIGINT UNSIGNED, y DATETIME(3)) RETURNS TEXT "
      "DETERMINISTIC RETURN CONCAT(x, y)");
  Sql("CREATE PROCEDURE " + a + ".p_none() SELECT 1");
  Sql("CREATE TABLE " + a + ".types (i INT, d DECIMAL(10,2), v VARCHAR(20), u BIGINT UNSIGNED, "
      "t DATETIME(3), x TEXT)");

  EXPECT_EQ(Meta("GetProcedures " + a + ".%"),
            (Lines{"NULL|" + a + "|f_add|2|2|0", "NULL|" + a + "|p_all|1|2|2",
                   "NULL|" + a + "|p_none|1|0|0"}));
  EXPECT_EQ(Pick(Meta("GetProcedures " + a + ".p\\_%"), {2}), (Lines{"p_all", "p_none"}));
  EXPECT_EQ(Pick(Meta("GetProcedures " + a + ".%"), {1, 2}),
            Query("SELECT ROUTINE_SCHEMA, ROUTINE_NAME FROM information_schema.ROUTINES WHERE "
                  "ROUTINE_SCHEMA = '" + a + "' ORDER BY ROUTINE_NAME"));

  Lines params = Meta("GetProcedureParameters " + a + ".%.%");
  EXPECT_EQ(Pick(params, {2, 4, 5, 6, 9}),
            Query("SELECT SPECIFIC_NAME, PARAMETER_NAME, ORDINAL_POSITION, CASE PARAMETER_MODE "
                  "WHEN 'IN' THEN 1 WHEN 'OUT' THEN 2 WHEN 'INOUT' THEN 3 ELSE 4 END, "
                  "CAST(DTD_IDENTIFIER AS CHAR(200)) FROM information_schema.PARAMETERS WHERE SPECIFIC_SCHEMA = '" +
                  a + "' ORDER BY SPECIFIC_NAME, ORDINAL_POSITION"));
  EXPECT_EQ(Pick(params, {2, 4, 6}),
            (Lines{"f_add|NULL|4", "f_add|x|1", "f_add|y|1", "p_all|pi|1", "p_all|po|2",
                   "p_all|pio|3"}));
  // Each parameter's type as the column of that type in the table.
  Lines columns = Pick(Meta("GetColumns " + a + ".types.%"), {5, 6, 8, 9, 10});
  Lines typed = Pick(params, {7, 8, 10, 11, 12});
  EXPECT_EQ(typed, (Lines{columns[5], columns[3], columns[4], columns[0], columns[1],
                          columns[2]}));
  // One procedure, one parameter of it.
  EXPECT_EQ(Pick(Meta("GetProcedureParameters " + a + ".p_all.%"), {4}),
            (Lines{"pi", "po", "pio"}));
  EXPECT_EQ(Pick(Meta("GetProcedureParameters " + a + ".p_all.po"), {4}), Lines{"po"});
}

// Names are data: quotes, backslashes, wildcards, blanks, backticks and Unicode come back as
// stored, and a wildcard only matches as one where it is not escaped.
TEST_F(MySQLMetaData, NamesAreData) {
  Schemas();
  const std::string names[] = {"it's", "back\\slash", "u_v", "uXv", "p%q", "with space",
                               "tick`name", "Grüße_Ω", "CaseT"};
  for (const std::string& n : names) {
    std::string quoted = "`";
    for (char c : n) quoted += c == '`' ? std::string("``") : std::string(1, c);
    Sql("CREATE TABLE " + a + "." + quoted + "` (`col ü` INT)");
  }
  EXPECT_EQ(Pick(Meta("GetTables " + a + ".%"), {2}),
            Query("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + a +
                  "' ORDER BY TABLE_NAME"));
  struct Case {
    std::string filter;  // as the command text gives it (the quote character is the backtick)
    Lines tables;
  } cases[] = {
      {"it's", {"it's"}},
      {"back\\\\slash", {"back\\slash"}},
      {"u\\_v", {"u_v"}},
      {"u_v", {"uXv", "u_v"}},
      {"u\\_%", {"u_v"}},
      {"p\\%q", {"p%q"}},
      {"`with space`", {"with space"}},
      {"tick_name", {"tick`name"}},
      {"Grüße\\_Ω", {"Grüße_Ω"}},
      {"Grüße%", {"Grüße_Ω"}},
      {"CaseT", {"CaseT"}},
      {"x' OR '1'='1", {}},
  };
  // On an ANSI connection too: names the code page lacks (the Omega) come back as stored.
  for (bool unicode : {true, false}) {
    SCOPED_TRACE(unicode ? "Unicode" : "ANSI");
    Open(unicode);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.filter);
      EXPECT_EQ(Pick(Meta("GetTables " + a + "." + c.filter), {2}), c.tables);
    }
  }
  // lower_case_table_names decides whether table names compare with their case.
  Lines rule = Query("SELECT @@lower_case_table_names");
  Lines lower = Pick(Meta("GetTables " + a + ".caset"), {2});
  EXPECT_EQ(lower, rule[0] == "0" ? Lines{} : Lines{"CaseT"});
  EXPECT_EQ(Pick(Meta("GetColumns " + a + ".`Grüße_Ω`.%"), {2, 3}), Lines{"Grüße_Ω|col ü"});
  EXPECT_EQ(Pick(Meta("GetColumns " + a + ".`with space`.`col ü`"), {3}), Lines{"col ü"});
}

// The database description, the user list and an empty schema part for the current database.
TEST_F(MySQLMetaData, DatabaseUsersAndTheCurrentDatabase) {
  {
    Wide text("GetDatabase");
    void* reader = nullptr;
    ASSERT_EQ(0, F().ZELCommand_ExecuteImmediate(meta, text.W(), &reader));
    ASSERT_EQ(0, F().ZELReader_Next(reader));
    for (int32_t column : {0, 1}) {
      unsigned short quote[129] = {};
      BOOL32 isNull = 1;
      EXPECT_EQ(0, F().ZELRow_GetWideString(reader, column, quote, &isNull));
      EXPECT_EQ(flattest::Narrow(quote), "`");
    }
    F().ZELBase_Close(reader);
  }
  Lines users = Meta("GetUsers");
  EXPECT_EQ(users, Query("SELECT DISTINCT GRANTEE FROM information_schema.USER_PRIVILEGES "
                         "ORDER BY 1"));
  EXPECT_FALSE(users.empty());
  // An empty schema name stands for the connection's current database.
  Sql("DROP TABLE IF EXISTS zel_meta_here" + Suffix());
  Sql("CREATE TABLE zel_meta_here" + Suffix() + " (id INT)");
  EXPECT_EQ(Pick(Meta("GetTables ``.zel_meta_here" + Suffix()), {1, 2}),
            Lines{zeltest::server().database + "|zel_meta_here" + Suffix()});
  EXPECT_EQ(Pick(Meta("GetColumns ``.zel_meta_here" + Suffix() + ".%"), {3}), Lines{"id"});
  Sql("DROP TABLE zel_meta_here" + Suffix());
}

// A value longer than the 16-bit precision (a TEXT default of 40 000 characters) comes whole:
// the column's length holds it.
TEST_F(MySQLMetaData, LongValuesFitTheirDescription) {
  Schemas();
  const std::string big(40000, 'x');
  Sql("CREATE TABLE " + a + ".big (t TEXT DEFAULT '" + big + "')");
  Lines rows = Pick(Meta("GetColumns " + a + ".big.%"), {12});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "'" + big + "'");
}

// The connection-string setting MetaData=0 brings back the driver without a metadata object.
TEST_F(MySQLMetaData, MetaDataOffGivesFive) {
  Open(true, "MetaData=0", false);
  Handle none;
  Wide type("ZEL.MetaData");
  EXPECT_EQ(ZEL_ERR_NOTSUPPORTED,
            F().ZELConnection_CreateCommand(session.connection, type.W(), none.Out()));
  EXPECT_EQ(none.h, nullptr);
  Open(true, "MetaData=1");
  Lines rows;
  EXPECT_EQ(0, Meta("GetTables ``.%", &rows));
}

}  // namespace
