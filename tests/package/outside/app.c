/* A program of its own built against the installed package: checks that the library in the
 * process is the version of its header, loads the driver by the development link's name, and
 * runs one query with a parameter on the server of ZEL_HOST, ZEL_PORT, ZEL_USER, ZEL_PASSWORD,
 * ZEL_DATABASE. Prints "answer 42" and exits 0 on success. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zel/zel.h>

static unsigned short *wide(const char *text, unsigned short *out) {
  size_t i;
  for (i = 0; i <= strlen(text); ++i) out[i] = (unsigned char)text[i];
  return out;
}

static const char *env(const char *name) {
  const char *v = getenv(name);
  return v != NULL ? v : "";
}

int main(void) {
  unsigned short n[5][32], v[5][128], message[256], sql[128], type[16];
  unsigned short *names[5], *values[5];
  const char *keys[5] = {"Host", "Port", "Database", "User_Name", "Password"};
  const char *vals[5];
  int32_t major = 0, minor = 0, patch = 0, answer = 0, i;
  BOOL32 isNull = 1;
  void *driver = NULL, *connection = NULL, *command = NULL, *row = NULL, *reader = NULL;
  int status = 1;

  ZELLoader_GetLibraryVersion(&major, &minor, &patch);
  if (major != ZEL_VERSION_MAJOR) return 1;
  names[0] = wide("LibraryName", n[0]);
  values[0] = wide("libzelmysql.so", v[0]);
  names[1] = wide("GetDriverFunc", n[1]);
  values[1] = wide("getSQLDriverMYSQL", v[1]);
  names[2] = wide("VendorLibWin64", n[2]);
  values[2] = wide("libmariadb.so.3", v[2]);
  if (ZELLoader_GetDriver(3, names, values, message, &driver) != 0) return 2;
  vals[0] = env("ZEL_HOST");
  vals[1] = env("ZEL_PORT");
  vals[2] = env("ZEL_DATABASE");
  vals[3] = env("ZEL_USER");
  vals[4] = env("ZEL_PASSWORD");
  for (i = 0; i < 5; ++i) {
    names[i] = wide(keys[i], n[i]);
    values[i] = wide(vals[i], v[i]);
  }
  if (ZELDriver_CreateConnection(driver, &connection) == 0 &&
      ZELConnection_Connect(connection, 5, names, values) == 0 &&
      ZELConnection_CreateCommand(connection, wide("Zel.SQL", type), &command) == 0 &&
      ZELCommand_Prepare(command, wide("SELECT CAST(? * 6 AS SIGNED)", sql), 1) == 0 &&
      ZELCommand_CreateParameterRow(command, &row) == 0 &&
      ZELParameterRow_SetParameterType(row, 0, NULL, 0, paramIN, ltINT32, 0, 0, 0, 0) == 0 &&
      ZELWritableRow_SetInt32(row, 0, 7) == 0 && ZELCommand_Execute(command, &reader) == 0 &&
      reader != NULL && ZELReader_Next(reader) == 0) {
    int64_t wideAnswer = 0;
    /* CAST(... AS SIGNED) is a BIGINT column. */
    if (ZELRow_GetInt64(reader, 0, &wideAnswer, &isNull) == 0 && !isNull) answer = (int32_t)wideAnswer;
    printf("version %d.%d.%d answer %d\n", (int)major, (int)minor, (int)patch, (int)answer);
    status = answer == 42 ? 0 : 3;
  }
  if (reader != NULL) ZELBase_Close(reader);
  if (row != NULL) ZELBase_Close(row);
  if (command != NULL) ZELBase_Close(command);
  if (connection != NULL) ZELBase_Close(connection);
  ZELBase_Close(driver);
  return status;
}
