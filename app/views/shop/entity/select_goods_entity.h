#pragma once

#include "app/views/chat/entity/order_msg_entity.h"

// One goods entry the shop page hands back, which the user links to a post or sends as an order: the same
// five fields and the same reading as the order message's body. The editors use the product id, name and
// image; price and order number travel along.
using SelectGoodsEntity = OrderMsgEntity;
