#include <gtest/gtest.h>

#ifndef TELVI_NO_MEDIA_FFI

#include <string>

#include "ffi.pb.h"
#include "room.pb.h"

namespace ffi_schema_test {

// The schema is written back from the client's JavaScript field lists; these bytes are encoded by hand from
// the field numbers there, so a generator that drops a number, a label or a oneof shows here.
TEST(FfiSchema, AConnectRequestHasTheClientsWireForm)
{
    livekit::proto::FfiRequest request;
    auto *connect = request.mutable_connect();
    connect->set_url("wss://h/livekit");
    connect->set_token("t");
    connect->mutable_options()->set_auto_subscribe(true);
    connect->set_request_async_id(7);
    ASSERT_TRUE(request.IsInitialized());
    const std::string expected = std::string("\x1a\x1a", 2) +             // FfiRequest.connect = 3, 26 bytes
                                 std::string("\x0a\x0fwss://h/livekit") + // url = 1
                                 std::string("\x12\x01t") +               // token = 2
                                 std::string("\x1a\x02\x08\x01", 4) + // options = 3 { auto_subscribe = 1 }
                                 std::string("\x20\x07", 2);          // request_async_id = 4
    EXPECT_EQ(request.SerializeAsString(), expected);
}

TEST(FfiSchema, RequiredFieldsAndOneofsAreKept)
{
    livekit::proto::ConnectRequest connect;
    connect.set_url("wss://h/livekit");
    EXPECT_FALSE(connect.IsInitialized()); // token and options are required
    livekit::proto::FfiRequest request;
    request.mutable_connect()->set_url("u");
    request.mutable_disconnect()->set_room_handle(3);
    EXPECT_FALSE(request.has_connect());
    EXPECT_EQ(request.message_case(), livekit::proto::FfiRequest::kDisconnect);
}

} // namespace ffi_schema_test

#else

TEST(FfiSchema, NotInThisBuild)
{
    GTEST_SKIP() << "built with -DTELVI_MEDIA_FFI=OFF";
}

#endif
