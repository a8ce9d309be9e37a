#pragma once

// A post's collect state was toggled.
struct DynamicsCollectEvent {};
