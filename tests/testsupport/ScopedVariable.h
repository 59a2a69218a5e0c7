/*
 * Sets an environment variable and, on destruction, restores its earlier value or removes it if it
 * had none.
 */
#pragma once

#include <cstdlib>
#include <string>

namespace qm::testing {

// Sets an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        // Whether the variable existed is kept apart from its text, so one that was set to an
        // empty string is restored as set, not removed.
        hadOld_ = std::getenv(name) != nullptr;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (hadOld_) ::setenv(name_, old_.c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name passed in must outlive the object.
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace qm::testing
