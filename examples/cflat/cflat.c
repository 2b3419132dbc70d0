/* A host of the flat interface in plain C: load the driver, connect, run a query with a
 * parameter, print its rows, and close every handle in order.
 *
 *   cflat                 the server from ZEL_HOST, ZEL_PORT, ZEL_USER, ZEL_PASSWORD and
 *                         ZEL_DATABASE; the client library from ZEL_CLIENT_LIBRARY
 *                         (default libmariadb.so.3)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zel/zel.h"

/* UTF-16 copy of an ASCII text; the flat interface takes all its texts so. */
static unsigned short *wide(const char *text) {
  size_t n = strlen(text), i;
  unsigned short *w = malloc((n + 1) * sizeof *w);
  if (w == NULL) exit(2);
  for (i = 0; i <= n; ++i) w[i] = (unsigned char)text[i];
  return w;
}

/* ASCII view of a UTF-16 text (other characters shown as '?'). */
static const char *narrow(const unsigned short *w, char *buffer, size_t size) {
  size_t i;
  for (i = 0; i + 1 < size && w[i] != 0; ++i) buffer[i] = w[i] < 128 ? (char)w[i] : '?';
  buffer[i] = '\0';
  return buffer;
}

static const char *env(const char *name, const char *fallback) {
  const char *value = getenv(name);
  return value != NULL && *value != '\0' ? value : fallback;
}

/* After a failed call: the message that belongs to the code, read in the two calls. */
static int fail(void *handle, const char *what, ZELResult rc) {
  int32_t length = 0;
  unsigned short *text;
  char *message;
  ZELBase_GetErrorMessageLength(handle, rc, &length);
  text = calloc((size_t)length + 1, sizeof *text);
  message = calloc((size_t)length + 1, 1);
  if (text != NULL && message != NULL) {
    ZELBase_GetErrorMessage(handle, rc, text);
    fprintf(stderr, "cflat: %s failed with %d: %s\n", what, (int)rc,
            narrow(text, message, (size_t)length + 1));
  }
  free(text);
  free(message);
  return 1;
}

/* A property list: count parallel names and values. */
typedef struct Props {
  int32_t count;
  unsigned short *names[8];
  unsigned short *values[8];
} Props;

static void set(Props *p, const char *name, const char *value) {
  p->names[p->count] = wide(name);
  p->values[p->count] = wide(value);
  ++p->count;
}

static void release(Props *p) {
  int32_t i;
  for (i = 0; i < p->count; ++i) {
    free(p->names[i]);
    free(p->values[i]);
  }
  p->count = 0;
}

static ZELResult run(void *command, const char *sql) {
  unsigned short *text = wide(sql);
  ZELReaderHandle none = NULL;
  ZELResult rc = ZELCommand_ExecuteImmediate(command, text, &none);
  free(text);
  if (none != NULL) ZELBase_Close(none);
  return rc == 0 ? 0 : fail(command, sql, rc);
}

/* One value of the current row, in the form its column's type names. */
static void printValue(void *reader, int32_t ordinal, int32_t type) {
  BOOL32 isNull = 0;
  char text[256] = "";
  switch (type) {
    case ltINT32: {
      int32_t v = 0;
      ZELRow_GetInt32(reader, ordinal, &v, &isNull);
      sprintf(text, "%d", (int)v);
      break;
    }
    case ltDOUBLE: {
      double v = 0;
      ZELRow_GetDouble(reader, ordinal, &v, &isNull);
      sprintf(text, "%.2f", v);
      break;
    }
    case ltSTRING:
      ZELRow_GetString(reader, ordinal, text, &isNull);
      break;
    default:
      sprintf(text, "(type %d)", (int)type);
  }
  printf("%-12s", isNull ? "NULL" : text);
}

int main(void) {
  Props loader = {0}, connect = {0};
  ZELDriverHandle driver = NULL;
  ZELConnectionHandle connection = NULL;
  ZELCommandHandle command = NULL;
  ZELParameterRowHandle row = NULL;
  ZELReaderHandle reader = NULL;
  unsigned short loaderMessage[256];
  unsigned short *type, *sql;
  int32_t columns = 0, i, types[8];
  ZELResult rc;
  int status = 1;

  /* 1. The driver: this library's file name as loaded, its entry function, the client library. */
  set(&loader, "LibraryName", "libzelmysql.so");
  set(&loader, "GetDriverFunc", "getSQLDriverMYSQL");
  set(&loader, "VendorLibWin64", env("ZEL_CLIENT_LIBRARY", "libmariadb.so.3"));
  rc = ZELLoader_GetDriver(loader.count, loader.names, loader.values, loaderMessage, &driver);
  release(&loader);
  if (rc != 0) {
    /* The loader's message (which step failed, and why) is read on the null handle. */
    fail(NULL, "ZELLoader_GetDriver", rc);
    return 1;
  }

  /* 2. A connection with the server's properties. */
  if ((rc = ZELDriver_CreateConnection(driver, &connection)) != 0) {
    fail(driver, "CreateConnection", rc);
    goto closeDriver;
  }
  set(&connect, "Host", env("ZEL_HOST", "127.0.0.1"));
  set(&connect, "Port", env("ZEL_PORT", "3306"));
  set(&connect, "Database", env("ZEL_DATABASE", "test"));
  set(&connect, "User_Name", env("ZEL_USER", ""));
  set(&connect, "Password", env("ZEL_PASSWORD", ""));
  rc = ZELConnection_Connect(connection, connect.count, connect.names, connect.values);
  release(&connect);
  if (rc != 0) {
    fail(connection, "Connect", rc);
    goto closeConnection;
  }

  /* 3. A command; a little data of its own on this connection. */
  type = wide("Zel.SQL");
  rc = ZELConnection_CreateCommand(connection, type, &command);
  free(type);
  if (rc != 0) {
    fail(connection, "CreateCommand", rc);
    goto closeConnection;
  }
  if (run(command, "CREATE TEMPORARY TABLE demo_items (id INT, name VARCHAR(20), price DOUBLE)") ||
      run(command, "INSERT INTO demo_items VALUES (1, 'pencil', 0.5), (2, 'notebook', 2.25), "
                   "(3, 'lamp', 19.9), (4, 'eraser', 0.75)"))
    goto closeCommand;

  /* 4. The query with one parameter: the items below a price. */
  sql = wide("SELECT id, name, price FROM demo_items WHERE price < ? ORDER BY id");
  rc = ZELCommand_Prepare(command, sql, 1);
  free(sql);
  if (rc != 0) {
    fail(command, "Prepare", rc);
    goto closeCommand;
  }
  if ((rc = ZELCommand_CreateParameterRow(command, &row)) != 0 ||
      (rc = ZELParameterRow_SetParameterType(row, 0, NULL, 0, paramIN, ltDOUBLE, 0, 0, 0, 0)) !=
          0 ||
      (rc = ZELWritableRow_SetDouble(row, 0, 5.0)) != 0) {
    fail(row != NULL ? row : command, "the parameter", rc);
    goto closeRow;
  }
  if ((rc = ZELCommand_Execute(command, &reader)) != 0 || reader == NULL) {
    fail(command, "Execute", rc);
    goto closeRow;
  }

  /* 5. The column names, then the rows. */
  ZELReader_GetColumnCount(reader, &columns);
  if (columns > 8) columns = 8;
  for (i = 0; i < columns; ++i) {
    unsigned short name[64];
    char text[64];
    int32_t subType, length, precision, scale, flags;
    ZELReader_GetColumnMetadata(reader, i, name, &types[i], &subType, &length, &precision, &scale,
                                &flags);
    printf("%-12s", narrow(name, text, sizeof text));
  }
  printf("\n");
  while ((rc = ZELReader_Next(reader)) == 0) {
    for (i = 0; i < columns; ++i) printValue(reader, i, types[i]);
    printf("\n");
  }
  status = rc == ZEL_ERR_EOF ? 0 : fail(reader, "Next", rc);

  /* 6. Close in order: reader, command (and its row), connection, driver. */
  ZELBase_Close(reader);
closeRow:
  if (row != NULL) ZELBase_Close(row);
closeCommand:
  ZELBase_Close(command);
closeConnection:
  ZELBase_Close(connection);
closeDriver:
  ZELBase_Close(driver);
  return status;
}
