#include "flatenv.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace flattest {

const Flat& F() {
  static const Flat flat = [] {
    Flat f;
    void* lib = dlopen(zeltest::driverLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      std::fprintf(stderr, "flattest: %s\n", dlerror());
      std::abort();
    }
#define FLAT_RESOLVE(name)                                                      \
  f.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));              \
  if (f.name == nullptr) {                                                      \
    std::fprintf(stderr, "flattest: %s is not exported\n", #name);              \
    std::abort();                                                               \
  }
    FLAT_EXPORTS(FLAT_RESOLVE)
#undef FLAT_RESOLVE
    return f;
  }();
  return flat;
}

std::string Narrow(const unsigned short* text) {
  return zeltest::utf8(reinterpret_cast<const char16_t*>(text));
}

Props::Props(std::initializer_list<std::pair<std::string, std::string>> list) {
  for (const auto& p : list) Set(p.first, p.second);
}

Props& Props::Set(const std::string& name, const std::string& value) {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (Narrow(names_[i].W()) == name) {
      values_[i] = Wide(value);
      return *this;
    }
  }
  names_.emplace_back(name);
  values_.emplace_back(value);
  return *this;
}

Props& Props::Remove(const std::string& name) {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (Narrow(names_[i].W()) == name) {
      names_.erase(names_.begin() + static_cast<long>(i));
      values_.erase(values_.begin() + static_cast<long>(i));
      break;
    }
  }
  return *this;
}

unsigned short** Props::Names() {
  n_.clear();
  for (Wide& w : names_) n_.push_back(w.W());
  return n_.data();
}

unsigned short** Props::Values() {
  v_.clear();
  for (Wide& w : values_) v_.push_back(w.W());
  return v_.data();
}

void LoaderProps(Props& p) {
  F();  // the library must be in the process before the loader looks for it
  std::string path = zeltest::driverLibrary();
  p.Set("LibraryName", path.substr(path.rfind('/') + 1));
  p.Set("GetDriverFunc", "getSQLDriverMYSQL");
  p.Set("VendorLibWin64", zeltest::clientLibrary());
}

void ConnectProps(Props& p) {
  const auto& s = zeltest::server();
  p.Set("Host", s.host);
  p.Set("Port", std::to_string(s.port));
  p.Set("Database", s.database);
  p.Set("User_Name", s.user);
  p.Set("Password", s.password);
}

std::string Message(void* handle, ZELResult code) {
  int32_t length = -1;
  EXPECT_EQ(0, F().ZELBase_GetErrorMessageLength(handle, code, &length));
  EXPECT_GE(length, 0);
  // Exactly length + 1 units, with a guard unit behind.
  std::vector<unsigned short> text(static_cast<size_t>(std::max(length, 0)) + 2, '#');
  EXPECT_EQ(0, F().ZELBase_GetErrorMessage(handle, code, text.data()));
  EXPECT_EQ('#', text.back()) << "the message is longer than its length said";
  std::string message = Narrow(text.data());
  EXPECT_EQ(static_cast<size_t>(std::max(length, 0)), zeltest::u16(message).size());
  return message;
}

void Handle::Close() {
  if (h != nullptr) {
    EXPECT_EQ(0, F().ZELBase_Close(h));
  }
  h = nullptr;
}

ZELResult Session::Open(bool unicode) {
  Props loader;
  LoaderProps(loader);
  unsigned short message[256] = {'?'};
  ZELResult rc = F().ZELLoader_GetDriver(loader.Count(), loader.Names(), loader.Values(), message,
                                         driver.Out());
  if (rc != 0) return rc;
  if ((rc = F().ZELDriver_CreateConnection(driver, connection.Out())) != 0) return rc;
  Props props;
  ConnectProps(props);
  if (unicode) props.Set("ServerCharSet", "utf8");
  return F().ZELConnection_Connect(connection, props.Count(), props.Names(), props.Values());
}

void Session::Command(Handle& command, const char* type) {
  Wide t(type);
  ASSERT_EQ(0, F().ZELConnection_CreateCommand(connection, t.W(), command.Out()));
  ASSERT_NE(nullptr, command.h);
}

void Session::Run(std::initializer_list<std::string> statements) {
  Handle command;
  Command(command);
  for (const std::string& sql : statements) {
    Wide text(sql);
    void* reader = nullptr;
    ZELResult rc = F().ZELCommand_ExecuteImmediate(command, text.W(), &reader);
    ASSERT_EQ(0, rc) << sql << ": " << Message(command, rc);
    if (reader != nullptr) F().ZELBase_Close(reader);
  }
}

int32_t TraceLog::Callback(void* handle, int32_t category, unsigned short* text) {
  auto* log = static_cast<TraceLog*>(handle);
  log->messages.emplace_back(category, Narrow(text));
  return log->answer;
}

std::vector<std::string> TraceLog::Texts() const {
  std::vector<std::string> texts;
  for (const auto& m : messages) texts.push_back(m.second);
  return texts;
}

bool TraceLog::Has(const std::string& text) const {
  for (const auto& m : messages)
    if (m.second == text) return true;
  return false;
}

}  // namespace flattest
