#pragma once

#include <memory>

#include "app/utils/json_util.h"

// A post's detail changed (only its comment total so far).
struct DynamicsAllEvent {
    enum class DynamicsActionType { refreshCommentTotal };

    // The post the firing page holds, shared rather than copied.
    std::shared_ptr<Json> entity;
    DynamicsActionType type = DynamicsActionType::refreshCommentTotal;
};
