#pragma once

// Asks the current page to refresh.
struct RefreshThePageEvent {};
