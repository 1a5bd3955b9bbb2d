#pragma once
// An environment variable set (or, with nullptr, removed) for the lifetime of the object; the old value
// comes back afterwards.
#include <cstdlib>
#include <optional>
#include <string>

class TEnvVar {
 public:
  TEnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  TEnvVar(const char* name, const std::string& value) : TEnvVar(name, value.c_str()) {}
  ~TEnvVar() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  TEnvVar(const TEnvVar&) = delete;
  TEnvVar& operator=(const TEnvVar&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};
