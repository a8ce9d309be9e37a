#pragma once

#include <stdexcept>

// A named route was given an argument of the wrong type, or none where it needs one.
class RouteArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
