/*
 * Carries a call's name and argument by value, with read-only access to both.
 */
#pragma once

#include <string>
#include <utility>

#include "engine/encodable_value.h"

// A method name and its one argument (null when absent).
class MethodCall {
public:
    MethodCall() = default;
    MethodCall(std::string method, EncodableValue arguments = {})
        : m_method(std::move(method)), m_arguments(std::move(arguments))
    {
    }

    const std::string &method() const { return m_method; }
    const EncodableValue &arguments() const { return m_arguments; }

    // Arguments compare through EncodableValue::compare, so calls that differ only in int32 5
    // against int64 5 are equal.
    friend bool operator==(const MethodCall &, const MethodCall &) = default;

private:
    std::string m_method;
    EncodableValue m_arguments;
};
