/*
 * Runs statements that must yield no cursor through the driver, and reads query results as text
 * over a separate client-library connection.
 */
#include "cursorenv.h"

#include <gtest/gtest.h>

namespace curtest {

void Command::Ok(const std::string &sql) {
  Cursor cur;
  // A failed assertion returns from Ok only; the calling test carries on.
  ASSERT_EQ(Run(sql, &cur), 0) << sql << ": " << Error();
  EXPECT_EQ(cur.p, nullptr) << sql;
}

Raw::Raw(bool bUnicode) {
  const objenv::Client &c = objenv::Client::Get();
  const auto &s = zeltest::server();
  m = c.init(nullptr);
  // Has to sit between init and real_connect, since the handshake sends the character set.
  c.options(m, MYSQL_SET_CHARSET_NAME, bUnicode ? "utf8mb4" : "latin1");
  if (!c.real_connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(), s.database.c_str(),
                      s.port, nullptr, CLIENT_MULTI_RESULTS))
    ADD_FAILURE() << c.error(m);
}

Raw::~Raw() { objenv::Client::Get().close(m); }

std::vector<std::vector<std::optional<std::string>>> Raw::Rows(const std::string &sql) {
  const objenv::Client &c = objenv::Client::Get();
  std::vector<std::vector<std::optional<std::string>>> rows;
  if (c.real_query(m, sql.data(), sql.size()) != 0) {
    ADD_FAILURE() << sql << ": " << c.error(m);
    return rows;
  }
  MYSQL_RES *res = c.store_result(m);
  if (!res) return rows;
  unsigned n = c.num_fields(res);
  while (MYSQL_ROW row = c.fetch_row(res)) {
    // The lengths belong to the row just fetched and keep embedded zero bytes: 'a', 0, 'b' stays
    // three bytes.
    unsigned long *len = c.fetch_lengths(res);
    std::vector<std::optional<std::string>> values;
    for (unsigned i = 0; i < n; ++i) {
      // SQL NULL is a null pointer; an empty string is a non-null one with length 0.
      if (row[i])
        values.emplace_back(std::string(row[i], len[i]));
      else
        values.emplace_back(std::nullopt);
    }
    rows.push_back(std::move(values));
  }
  c.free_result(res);
  return rows;
}

}  // namespace curtest
