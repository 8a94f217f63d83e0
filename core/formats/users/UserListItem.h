#pragma once

#include <cstdint>

// One operator of userlist.xml. Copied by value; a cleared record is all zeros.
struct USER_LIST_ITEM
{
    char UserName[256];
    uint32_t UserID;
};
