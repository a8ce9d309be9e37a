#pragma once

// A group was joined from the group square or a circle.
struct GroupSquareJoinEvent {};
