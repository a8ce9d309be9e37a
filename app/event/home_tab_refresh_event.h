#pragma once

// The video feed's visibility changed.
struct HomeTabRefreshEvent {};
