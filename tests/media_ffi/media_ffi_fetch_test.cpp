#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The fetch of the pinned media client by scripts/deps (scripts/lib/media_ffi.sh) and the protocol writer
// (scripts/lib/ffi_proto.js), run on small fixture packages with a stand-in `npm` that serves them from a
// folder and logs each fetch: no network.
namespace media_ffi_fetch_test {

constexpr char kVersion[] = "1.2.3";

// A protoc-gen-es v1 file in the form the client's package ships: an enum, a message with a oneof, a map and
// a repeated enum, and a nested message defined after its parent.
constexpr char kFixturePb[] = R"JS("use strict";
// @generated from file mini.proto (package test.ffi, syntax proto2)
const { proto2 } = require("@bufbuild/protobuf");
const { Other } = require("./other_pb.js");
const Kind = proto2.makeEnum("test.ffi.Kind", [{no: 0, name: "KIND_A"}, {no: 2, name: "KIND_B"}]);
const Outer = proto2.makeMessageType("test.ffi.Outer", () => [
  { no: 1, name: "id", kind: "scalar", T: 4 /* ScalarType.UINT64 */, req: true },
  { no: 2, name: "text", kind: "scalar", T: 9 /* ScalarType.STRING */, oneof: "value" },
  { no: 3, name: "inner", kind: "message", T: Outer_Inner, oneof: "value" },
  { no: 4, name: "tags", kind: "map", K: 9 /* ScalarType.STRING */, V: {kind: "scalar", T: 9 /* ScalarType.STRING */} },
  { no: 5, name: "kinds", kind: "enum", T: proto2.getEnumType(Kind), repeated: true },
  { no: 6, name: "other", kind: "message", T: Other, opt: true },
]);
const Outer_Inner = proto2.makeMessageType("test.ffi.Outer.Inner", [
  { no: 1, name: "flag", kind: "scalar", T: 8 /* ScalarType.BOOL */, opt: true },
]);
exports.Outer = Outer;
)JS";
constexpr char kOtherPb[] = R"JS("use strict";
// @generated from file other.proto (package test.ffi, syntax proto2)
const { proto2 } = require("@bufbuild/protobuf");
const Other = proto2.makeMessageType("test.ffi.Other", () => []);
exports.Other = Other;
)JS";
constexpr char kExpectedMini[] = R"(// Written by scripts/lib/ffi_proto.js from mini_pb.js.
syntax = "proto2";

package test.ffi;

option optimize_for = CODE_SIZE;

import "other.proto";

enum Kind {
  KIND_A = 0;
  KIND_B = 2;
}

message Outer {
  required uint64 id = 1;
  oneof value {
    string text = 2;
    .test.ffi.Outer.Inner inner = 3;
  }
  map<string, string> tags = 4;
  repeated .test.ffi.Kind kinds = 5;
  optional .test.ffi.Other other = 6;
  message Inner {
    optional bool flag = 1;
  }
}
)";

// The ES module form of protoc-gen-es v1 (the signal schema's package): proto3, import and export lines, a
// well-known type, a field without label, an optional one, a oneof and a nested enum.
constexpr char kSignalRtcPb[] =
    R"JS(// @generated from file livekit_rtc.proto (package livekit, syntax proto3)
/* eslint-disable */
import { proto3 } from "@bufbuild/protobuf";
import { Info, Info_Kind } from "./livekit_models_pb.js";

export const SignalRequest = /*@__PURE__*/ proto3.makeMessageType(
  "livekit.SignalRequest",
  () => [
    { no: 1, name: "info", kind: "message", T: Info, oneof: "message" },
    { no: 14, name: "ping", kind: "scalar", T: 3 /* ScalarType.INT64 */, oneof: "message" },
    { no: 2, name: "kind", kind: "enum", T: proto3.getEnumType(Info_Kind) },
    { no: 3, name: "sids", kind: "scalar", T: 9 /* ScalarType.STRING */, repeated: true },
  ],
);
)JS";
constexpr char kSignalModelsPb[] =
    R"JS(// @generated from file livekit_models.proto (package livekit, syntax proto3)
import { proto3, Timestamp } from "@bufbuild/protobuf";

export const Info = /*@__PURE__*/ proto3.makeMessageType(
  "livekit.Info",
  () => [
    { no: 1, name: "sid", kind: "scalar", T: 9 /* ScalarType.STRING */ },
    { no: 2, name: "topic", kind: "scalar", T: 9 /* ScalarType.STRING */, opt: true },
    { no: 3, name: "at", kind: "message", T: Timestamp },
  ],
);

export const Info_Kind = /*@__PURE__*/ proto3.makeEnum(
  "livekit.Info.Kind",
  [
    {no: 0, name: "STANDARD"},
    {no: 1, name: "AGENT"},
  ],
);
)JS";
constexpr char kExpectedSignalRtc[] = R"(// Written by scripts/lib/ffi_proto.js from livekit_rtc_pb.js.
syntax = "proto3";

package livekit;

option optimize_for = CODE_SIZE;

import "livekit_models.proto";

message SignalRequest {
  oneof message {
    .livekit.Info info = 1;
    int64 ping = 14;
  }
  .livekit.Info.Kind kind = 2;
  repeated string sids = 3;
}
)";
constexpr char kExpectedSignalModels[] = R"(// Written by scripts/lib/ffi_proto.js from livekit_models_pb.js.
syntax = "proto3";

package livekit;

option optimize_for = CODE_SIZE;

import "google/protobuf/timestamp.proto";

message Info {
  string sid = 1;
  optional string topic = 2;
  .google.protobuf.Timestamp at = 3;
  enum Kind {
    STANDARD = 0;
    AGENT = 1;
  }
}
)";

struct ScriptRun {
    int exitCode = -1;
    QString stderrText;
};

class MediaFfiFetchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
            GTEST_SKIP() << "no node on this machine (scripts/deps installs it with npm)";
        root = qEnvironmentVariable("TELVI_TEST_SOURCE_DIR");
        ASSERT_FALSE(root.isEmpty());
        for (const char *sub : {"store", "bin", "cache", "pkg/binary/package", "pkg/protocol/package/proto"})
            ASSERT_TRUE(QDir(m_dir.path()).mkpath(QString::fromLatin1(sub)));
        write("pkg/binary/package/rtc-node.linux-x64-gnu.node", "not really a binary");
        write("pkg/protocol/package/proto/mini_pb.js", kFixturePb);
        write("pkg/protocol/package/proto/other_pb.js", kOtherPb);
        write("bin/npm", "#!/bin/bash\n"
                         "# npm pack <name>@<version> --pack-destination <dir> ...\n"
                         "spec=\"$2\"; dest=\"$4\"; name=\"${spec%@*}\"; version=\"${spec##*@}\"\n"
                         "name=\"${name#@}\"; file=\"${name//\\//-}-$version.tgz\"\n"
                         "echo \"$spec\" >>\"$FAKE_NPM_LOG\"\n"
                         "cp \"$FAKE_NPM_STORE/$file\" \"$dest/$file\"\n");
        QFile::setPermissions(path("bin/npm"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_EQ(shell(QStringLiteral("tar -czf store/acme-client-bin-1.2.3.tgz -C pkg/binary package && "
                                       "tar -czf store/acme-client-1.2.3.tgz -C pkg/protocol package")),
                  0);
        writePin(sha256("store/acme-client-bin-1.2.3.tgz"), sha256("store/acme-client-1.2.3.tgz"));
    }

    QString path(const char *relative) const
    {
        return QDir(m_dir.path()).filePath(QString::fromLatin1(relative));
    }
    void write(const char *relative, const QByteArray &text)
    {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray read(const char *relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray sha256(const char *relative) const
    {
        return QCryptographicHash::hash(read(relative), QCryptographicHash::Sha256).toHex();
    }
    void writePin(const QByteArray &binarySha, const QByteArray &protocolSha)
    {
        write("media_ffi.pin", "# test pin\nversion=" + QByteArray(kVersion) + "\nbinary=@acme/client-bin " +
                                   binarySha + "\nprotocol=@acme/client " + protocolSha + "\n");
    }
    int shell(const QString &command) const
    {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
        process.waitForFinished(60000);
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    ScriptRun fetch() const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), path("bin") + u':' + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("TELVI_NPM_CACHE"), path("cache"));
        env.insert(QStringLiteral("TELVI_MEDIA_FFI_PIN"), path("media_ffi.pin"));
        env.insert(QStringLiteral("FAKE_NPM_STORE"), path("store"));
        env.insert(QStringLiteral("FAKE_NPM_LOG"), path("npm.log"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("bash"),
                      {QStringLiteral("-c"),
                       QStringLiteral("set -euo pipefail; source \"$1\"; telvi_media_ffi_fetch"),
                       QStringLiteral("fetch"), root + QStringLiteral("/scripts/lib/media_ffi.sh")});
        process.waitForFinished(60000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardError())};
    }
    QStringList fetched() const
    {
        return QString::fromUtf8(read("npm.log")).split(u'\n', Qt::SkipEmptyParts);
    }

    QString root;

private:
    QTemporaryDir m_dir;
};

TEST_F(MediaFfiFetchTest, AnEmptyCacheFetchesBothAndWritesTheProtocol)
{
    const ScriptRun run = fetch();
    ASSERT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
    EXPECT_EQ(fetched(), QStringList({"@acme/client-bin@1.2.3", "@acme/client@1.2.3"}));
    EXPECT_EQ(read("cache/media-ffi-1.2.3/rtc-node.linux-x64-gnu.node"), QByteArray("not really a binary"));
    EXPECT_EQ(QString::fromUtf8(read("cache/media-ffi-1.2.3/proto/mini.proto")),
              QString::fromUtf8(kExpectedMini));
    EXPECT_FALSE(read("cache/media-ffi-1.2.3/proto/other.proto").isEmpty());
    // What it wrote is a schema protoc reads, where protoc is installed.
    if (!QStandardPaths::findExecutable(QStringLiteral("protoc")).isEmpty()) {
        EXPECT_EQ(shell(QStringLiteral("protoc -Icache/media-ffi-1.2.3/proto --descriptor_set_out=/dev/null "
                                       "cache/media-ffi-1.2.3/proto/*.proto")),
                  0);
    }
}

TEST_F(MediaFfiFetchTest, AMatchingCacheIsLeftAloneAndAChangedByteIsFetchedAgain)
{
    ASSERT_EQ(fetch().exitCode, 0);
    const QByteArray written = read("cache/media-ffi-1.2.3/proto/mini.proto");
    ASSERT_EQ(fetch().exitCode, 0);
    EXPECT_EQ(fetched().size(), 2);                                     // nothing fetched the second time
    EXPECT_EQ(read("cache/media-ffi-1.2.3/proto/mini.proto"), written); // the same bytes again

    QFile tarball(path("cache/acme-client-1.2.3.tgz"));
    ASSERT_TRUE(tarball.open(QIODevice::ReadWrite));
    ASSERT_TRUE(tarball.seek(20));
    char byte = 0;
    ASSERT_TRUE(tarball.getChar(&byte));
    ASSERT_TRUE(tarball.seek(20));
    ASSERT_TRUE(tarball.putChar(char(byte ^ 0x5a)));
    tarball.close();
    const ScriptRun run = fetch();
    ASSERT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
    EXPECT_EQ(fetched(), QStringList({"@acme/client-bin@1.2.3", "@acme/client@1.2.3", "@acme/client@1.2.3"}));
    EXPECT_EQ(sha256("cache/acme-client-1.2.3.tgz"), sha256("store/acme-client-1.2.3.tgz"));
}

TEST_F(MediaFfiFetchTest, AWrongPinFailsNamingThePackage)
{
    writePin(sha256("store/acme-client-bin-1.2.3.tgz"), QByteArray(64, 'a'));
    const ScriptRun run = fetch();
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.stderrText.contains(QStringLiteral("@acme/client@1.2.3")))
        << run.stderrText.toStdString();
    EXPECT_TRUE(run.stderrText.contains(QStringLiteral("acme-client-1.2.3.tgz")))
        << run.stderrText.toStdString();
    EXPECT_FALSE(QFile::exists(path("cache/media-ffi-1.2.3")));
}

// The pin's signal line: its package is fetched with the others and its ES module form written as proto3.
TEST_F(MediaFfiFetchTest, TheSignalSchemaIsFetchedAndWrittenFromItsModuleForm)
{
    ASSERT_TRUE(QDir(path("pkg")).mkpath(QStringLiteral("signal/package/src/gen")));
    write("pkg/signal/package/src/gen/livekit_rtc_pb.js", kSignalRtcPb);
    write("pkg/signal/package/src/gen/livekit_models_pb.js", kSignalModelsPb);
    write("pkg/signal/package/src/gen/unrelated_pb.js", "this is not read: nothing imports it");
    ASSERT_EQ(shell(QStringLiteral("tar -czf store/acme-signal-4.5.6.tgz -C pkg/signal package")), 0);
    QByteArray pin = read("media_ffi.pin");
    write("media_ffi.pin", pin + "signal=@acme/signal 4.5.6 " + sha256("store/acme-signal-4.5.6.tgz") + "\n");
    const ScriptRun run = fetch();
    ASSERT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
    EXPECT_EQ(fetched(), QStringList({"@acme/client-bin@1.2.3", "@acme/client@1.2.3", "@acme/signal@4.5.6"}));
    EXPECT_EQ(QString::fromUtf8(read("cache/media-signal-4.5.6/proto/livekit_rtc.proto")),
              QString::fromUtf8(kExpectedSignalRtc));
    EXPECT_EQ(QString::fromUtf8(read("cache/media-signal-4.5.6/proto/livekit_models.proto")),
              QString::fromUtf8(kExpectedSignalModels));
    EXPECT_FALSE(QFile::exists(path("cache/media-signal-4.5.6/proto/unrelated.proto")));
    if (!QStandardPaths::findExecutable(QStringLiteral("protoc")).isEmpty()) {
        EXPECT_EQ(
            shell(QStringLiteral("protoc -Icache/media-signal-4.5.6/proto -I/usr/include "
                                 "--descriptor_set_out=/dev/null cache/media-signal-4.5.6/proto/*.proto")),
            0);
    }

    // A wrong sum stops the fetch naming the package.
    write("media_ffi.pin", pin + "signal=@acme/signal 4.5.6 " + QByteArray(64, 'b') + "\n");
    QFile::remove(path("cache/acme-signal-4.5.6.tgz"));
    const ScriptRun wrong = fetch();
    EXPECT_NE(wrong.exitCode, 0);
    EXPECT_TRUE(wrong.stderrText.contains(QStringLiteral("@acme/signal@4.5.6")))
        << wrong.stderrText.toStdString();
}

} // namespace media_ffi_fetch_test
