// The exported functions of the Dravonet stand-in.
#include "platform/dravonet/dravonet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dravonet/client/CDravonetLibrary.h"
#include "platform/dravonet/wire/DravonetWire.h"
#include "platform/korvanet/wire/KorvanetSocket.h"

using namespace dravonet;
using namespace dravonet::wire;

namespace {

// Blocks kept for a stream whose data handler is not installed yet.
constexpr size_t kMaxBacklogBytes = 2u * 1024u * 1024u;

// The PTZ code that sets a preset.
constexpr int32_t kPtzSetPreset = 11;

// All exported functions share this single instance. It holds the parameters, the handlers and the
// tables of logins and streams, so a change made through one call is seen by the others.
CDravonetLibrary& Lib()
{
    return CDravonetLibrary::Instance();
}

// Read under the library mutex, because Dravonet_SetNetParams may replace the whole structure at
// the same time. The lock is taken in here, so call it without holding that mutex. A wait of 0 or
// less becomes 1000 ms.
int ConnectWait()
{
    std::lock_guard lock(Lib().Mutex());
    return Lib().params.connectWaitMs > 0 ? Lib().params.connectWaitMs : 1000;
}

// Picks the wait in three steps: a positive wait from the caller wins, then a positive
// answerWaitMs, then 1000 ms. With answerWaitMs at 3000, a given 500 yields 500 and a given 0
// yields 3000.
int AnswerWait(int given)
{
    if (given > 0) {
        return given;
    }
    std::lock_guard lock(Lib().Mutex());
    return Lib().params.answerWaitMs > 0 ? Lib().params.answerWaitMs : 1000;
}

// How a login is kept alive: heartbeats at the keep-alive period of the network parameters (but
// at least four within the limit), and the silence limit from DRAVONET_LINK_TIMEOUT_MS (10 s).
korvanet::wire::LinkTiming LinkTiming()
{
    int keepAliveMs;
    {
        // The inner block releases the mutex once the one value is copied, so the timing is worked
        // out unlocked.
        std::lock_guard lock(Lib().Mutex());
        keepAliveMs = Lib().params.keepAliveMs;
    }
    return korvanet::wire::LinkTimingFrom("DRAVONET_LINK_TIMEOUT_MS", keepAliveMs);
}

// Taking the array by reference keeps its size of 32 in the type. With a plain pointer, sizeof
// would give the pointer's size and the token would be cut short.
void CopyToken(char (&field)[32], const std::string& token)
{
    korvanet::wire::CopyText(field, sizeof field, token.c_str());
}

// Opens a stream connection of a login and sends its opening request; the reply's payload is
// returned. The stream's push handler must be set before.
bool OpenStream(const Login& login, Stream& stream, uint16_t type, const void* request,
                uint32_t length, std::vector<uint8_t>& reply)
{
    // Each stream has a connection of its own, to the address and port its login used. The token
    // inside the opening request is what names the login to the device.
    if (!stream.connection.Open(login.address.c_str(), login.port, ConnectWait(), nullptr)) {
        return false;
    }
    uint16_t status = 0;
    // No answer and an answer with another status are treated alike. The connection is closed in
    // both cases, so a caller that sees false only has to undo its own registration.
    if (!stream.connection.Request(type, request, length, AnswerWait(0), status, reply) ||
        status != kOk) {
        stream.connection.Close();
        return false;
    }
    return true;
}

// Blocks, progress and the end of recorded data of a stream connection.
void StreamPushes(Stream* stream, const MessageHeader& header, std::vector<uint8_t>& payload)
{
    // A block starts with a four-byte data type, followed by the data. The comparison is strict,
    // so a payload of exactly 4 bytes, which has no data, is dropped; one of 1028 bytes hands 1024
    // to the handler.
    if (header.type == kBlock && payload.size() > sizeof(int32_t)) {
        int32_t dataType = 0;
        std::memcpy(&dataType, payload.data(), sizeof dataType);
        // Held during the handler call as well. Dravonet_SetRealDataHandler takes the same mutex
        // to swap the handler and empty the backlog, so a new block cannot overtake older ones
        // that are still being replayed.
        std::lock_guard lock(stream->deliveryMutex);
        if (stream->data != nullptr) {
            stream->data(stream->handle, dataType, payload.data() + sizeof dataType,
                         static_cast<int32_t>(payload.size() - sizeof dataType), stream->dataUser);
        } else if (stream->backlogBytes + payload.size() <= kMaxBacklogBytes) {
            stream->backlogBytes += payload.size();
            stream->backlog.emplace_back(dataType, std::vector<uint8_t>(payload.begin() + sizeof dataType, payload.end()));
        }
    } else if (header.type == kProgress && payload.size() >= 8) {
        int32_t values[2];
        std::memcpy(values, payload.data(), sizeof values);
        // Remembered for the end of the stream, where the final report is made from this value and
        // not from the payload.
        stream->total = values[0];
        if (stream->progress != nullptr) {
            stream->progress(stream->handle, values[0], values[1], stream->progressUser);
        }
    } else if (header.type == kStreamEnd) {
        // The end is reported as done equal to total, so after a total of 5000 the handler gets
        // 5000 and 5000, even if the last progress message stood lower.
        if (stream->progress != nullptr) {
            const int32_t total = stream->total.load();
            stream->progress(stream->handle, total, total, stream->progressUser);
        }
    } else if (header.type == kTalkDown && stream->talk != nullptr) {
        stream->talk(stream->handle, reinterpret_cast<char*>(payload.data()),
                     static_cast<int32_t>(payload.size()), 0, stream->talkUser);
    }
}

// Common part of playback by file and by time; the caller brings the message type and a filled
// request. The stream is built, given its handlers, registered and then opened. If opening fails,
// it is taken out of the table again and the caller gets 0 instead of a handle.
int32_t StartPlayback(int32_t loginHandle, uint16_t type, const void* request, uint32_t length,
                      Dravonet_ProgressHandler progress, void* progressUser,
                      Dravonet_DataHandler data, void* dataUser)
{
    auto login = Lib().FindLogin(loginHandle);
    if (!login) {
        return 0;
    }
    auto stream = std::make_shared<Stream>();
    stream->handle = Lib().NextHandle();
    stream->loginHandle = loginHandle;
    stream->data = data;  // before the stream's receive thread exists
    stream->dataUser = dataUser;
    stream->progress = progress;
    stream->progressUser = progressUser;
    // The push handler is stored inside the stream's own connection, so it captures a plain
    // pointer. A captured shared_ptr would make the stream own itself, and it would never be
    // freed.
    Stream* raw = stream.get();
    stream->connection.SetPushHandler(
        [raw](const MessageHeader& h, std::vector<uint8_t>& p) { StreamPushes(raw, h, p); });
    // Registered before the request, so a block that arrives with the reply finds its stream.
    if (!Lib().AddStream(stream)) {
        return 0;  // cleaned up meanwhile
    }
    std::vector<uint8_t> reply;
    if (!OpenStream(*login, *stream, type, request, length, reply)) {
        Lib().TakeStream(stream->handle);
        return 0;
    }
    // The opening reply may carry the total in its first four bytes. A shorter reply is no error:
    // the total is then left for the progress messages to set.
    if (reply.size() >= sizeof(int32_t)) {
        int32_t total = 0;
        std::memcpy(&total, reply.data(), sizeof total);
        stream->total = total;
    }
    return stream->handle;
}

uint16_t DiscoveryPort()
{
    const char* text = std::getenv("DRAVONET_DISCOVERY_PORT");
    // strtol gives 0 for text that does not start with a number. An unset variable, "abc", "0" and
    // "70000" therefore all lead to the default port.
    const long port = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return port > 0 && port < 65536 ? static_cast<uint16_t>(port) : kDefaultDiscoveryPort;
}

}  // namespace

extern "C" {

int32_t Dravonet_Init(Dravonet_DisconnectHandler fn, void* user)
{
    Lib().disconnect = fn;
    Lib().disconnectUser = user;
    // Dravonet_Cleanup leaves the signal raised. Without clearing it here, every device search
    // after a restart would end at its first wait.
    Lib().stopSignal.Clear();
    Lib().started = true;
    return 1;
}

void Dravonet_Cleanup()
{
    // Raised first, so that a device search waiting in poll wakes at once and does not sit out its
    // time while the connections below are closed.
    Lib().stopSignal.Raise();
    // Not started any more before the logins are taken: a login that completes meanwhile is
    // refused instead of kept past the cleanup.
    Lib().started = false;
    std::map<int32_t, std::shared_ptr<Login>> logins;
    std::map<int32_t, std::shared_ptr<Stream>> streams;
    Lib().TakeAll(logins, streams);
    // Works on the local maps, after the library has given up its own entries. The streams are
    // closed before the logins they were opened with.
    for (auto& [handle, stream] : streams) {
        CloseStream(*stream);
    }
    for (auto& [handle, login] : logins) {
        login->connection.Close();
    }
    // The handlers are dropped only after all connections are closed. Dravonet_Init sets the
    // disconnect handler again but not the message handler, so after a restart that one has to be
    // installed anew.
    Lib().disconnect = nullptr;
    Lib().message = nullptr;
}

// Replaces all parameters at once; null changes nothing. Waits are read at each call and so change
// immediately, while a login passes the keep-alive period to its connection when it is made, so
// existing logins keep the old one.
void Dravonet_SetNetParams(const NetParams* params)
{
    if (params != nullptr) {
        std::lock_guard lock(Lib().Mutex());
        Lib().params = *params;
    }
}

// One handler serves all logins. It is looked up again for each message, so a change also reaches
// logins that already exist.
void Dravonet_SetMessageHandler(Dravonet_MessageHandler fn, void* user)
{
    Lib().message = fn;
    Lib().messageUser = user;
}

// Prepares the connection completely before opening it: the handle is drawn first because the push
// and closed handlers report it. Then comes the login request, and only an accepted login is
// registered and gets its keep-alive armed. Each failure returns 0 and puts its own code into
// error, if given.
int32_t Dravonet_Login(const char* address, uint16_t port, const char* user, const char* password,
                       uint8_t* facts, int32_t* error)
{
    auto fail = [error](int32_t code) {
        if (error != nullptr) {
            *error = code;
        }
        return 0;
    };
    if (!Lib().started) {
        return fail(DRAVONET_ERR_NOT_STARTED);
    }
    if (address == nullptr || !korvanet::wire::IsLoopbackAddress(address)) {
        return fail(DRAVONET_ERR_ADDRESS);
    }
    auto login = std::make_shared<Login>();
    login->handle = Lib().NextHandle();
    login->address = address;
    login->port = port;
    Login* raw = login.get();
    login->connection.SetPushHandler([raw](const MessageHeader& header, std::vector<uint8_t>& payload) {
        if (header.type != kDeviceMessage || payload.size() < sizeof(DeviceMessage)) {
            return;
        }
        DeviceMessage message;
        // Copied into a proper structure, as the payload is only a run of bytes with no promised
        // alignment. Bytes beyond the structure are ignored.
        std::memcpy(&message, payload.data(), sizeof message);
        // Loaded once into a local, so the pointer that is tested is the one that is called, even
        // if Dravonet_Cleanup sets the member to null in between.
        Dravonet_MessageHandler fn = Lib().message.load();
        if (fn != nullptr) {
            fn(message.command, raw->handle, reinterpret_cast<char*>(message.states),
               sizeof message.states, raw->address.data(), raw->port, Lib().messageUser.load());
        }
    });
    login->connection.SetClosedHandler([raw] {
        Dravonet_DisconnectHandler fn = Lib().disconnect.load();
        if (fn != nullptr) {
            fn(raw->handle, raw->address.data(), raw->port, Lib().disconnectUser.load());
        }
    });
    login->connection.SetKeepAlive(kHeartbeat, LinkTiming());
    // Used for both connecting and the login answer, so answerWaitMs plays no part in a login.
    const int wait = ConnectWait();
    if (!login->connection.Open(address, port, wait, nullptr)) {
        return fail(DRAVONET_ERR_CONNECT);
    }
    LoginRequest request{};
    // A null user or password is sent as empty text.
    korvanet::wire::CopyText(request.user, sizeof request.user, user != nullptr ? user : "");
    korvanet::wire::CopyText(request.password, sizeof request.password,
                             password != nullptr ? password : "");
    uint16_t status = 0;
    std::vector<uint8_t> reply;
    const bool answered = login->connection.Request(kLogin, &request, sizeof request, wait, status, reply);
    std::memset(&request, 0, sizeof request);
    // An accepted login must bring exactly one LoginReply, otherwise the copy below could read
    // past the payload. The size of a refusal does not matter, so a refusal with any payload still
    // counts as an account error.
    if (!answered || (status == kOk && reply.size() != sizeof(LoginReply))) {
        login->connection.Close();
        return fail(DRAVONET_ERR_PROTOCOL);
    }
    if (status != kOk) {
        login->connection.Close();
        return fail(DRAVONET_ERR_AUTH);
    }
    LoginReply answer;
    std::memcpy(&answer, reply.data(), sizeof answer);
    // A token may fill its field without a terminating zero, so the search for its end is bounded
    // by the field.
    login->token.assign(answer.token, strnlen(answer.token, sizeof answer.token));
    // No size is passed for this buffer: the caller must provide room for the whole facts field.
    if (facts != nullptr) {
        std::memcpy(facts, &answer.facts, sizeof answer.facts);
    }
    // Dravonet_Cleanup may have run since the started check at the top. A refused login is in no
    // table, so its connection has to be closed here.
    if (!Lib().AddLogin(login)) {
        login->connection.Close();
        return fail(DRAVONET_ERR_NOT_STARTED);
    }
    login->connection.ArmKeepAlive();
    if (error != nullptr) {
        *error = DRAVONET_OK;
    }
    return login->handle;
}

int32_t Dravonet_StartListen(int32_t loginHandle)
{
    auto login = Lib().FindLogin(loginHandle);
    uint16_t status = 0;
    std::vector<uint8_t> reply;
    // The terms are evaluated in order: an unknown handle gives 0 without anything being sent, and
    // the status counts only if an answer came.
    return login && login->connection.Request(kListenStart, nullptr, 0, AnswerWait(0), status, reply) &&
           status == kOk;
}

int32_t Dravonet_StopListen(int32_t loginHandle)
{
    auto login = Lib().FindLogin(loginHandle);
    uint16_t status = 0;
    std::vector<uint8_t> reply;
    return login && login->connection.Request(kListenStop, nullptr, 0, AnswerWait(0), status, reply) &&
           status == kOk;
}

int32_t Dravonet_Logout(int32_t loginHandle)
{
    // Taken out of the table, not just looked up. From here on other calls no longer find the
    // login, and a second logout with the same handle returns 0.
    auto login = Lib().TakeLogin(loginHandle);
    if (!login) {
        return 0;
    }
    uint16_t status = 0;
    std::vector<uint8_t> reply;
    // A login whose connection was lost is still ended here. The device closes the connection
    // once it has answered: no lost connection to report.
    login->connection.ExpectEnd();
    // The result is ignored on purpose: the login is already out of the table, so the logout
    // succeeds even if the device stays silent for the whole answer wait.
    login->connection.Request(kLogout, nullptr, 0, AnswerWait(0), status, reply);
    login->connection.Close();
    return 1;
}

int32_t Dravonet_RealPlay(int32_t loginHandle, int32_t channel, intptr_t, int32_t kind)
{
    auto login = Lib().FindLogin(loginHandle);
    if (!login) {
        return 0;
    }
    auto stream = std::make_shared<Stream>();
    stream->handle = Lib().NextHandle();
    stream->loginHandle = loginHandle;
    Stream* raw = stream.get();
    // No data handler exists at this point. Blocks that arrive before Dravonet_SetRealDataHandler
    // is called go to the stream's backlog.
    stream->connection.SetPushHandler(
        [raw](const MessageHeader& h, std::vector<uint8_t>& p) { StreamPushes(raw, h, p); });
    RealOpenRequest request{};
    CopyToken(request.token, login->token);
    request.channel = channel;
    request.kind = kind;
    // Registered before it is opened, so a cleanup that runs during the opening finds the stream
    // and closes it.
    if (!Lib().AddStream(stream)) {
        return 0;  // cleaned up meanwhile
    }
    std::vector<uint8_t> reply;
    if (!OpenStream(*login, *stream, kRealOpen, &request, sizeof request, reply)) {
        Lib().TakeStream(stream->handle);
        return 0;
    }
    return stream->handle;
}

int32_t Dravonet_SetRealDataHandler(int32_t realHandle, Dravonet_DataHandler fn, void* user)
{
    auto stream = Lib().FindStream(realHandle);
    if (!stream) {
        return 0;
    }
    // Handler, user pointer and backlog change together under this lock, so the receive thread
    // never pairs a new handler with the old user pointer.
    std::lock_guard lock(stream->deliveryMutex);
    stream->dataUser = user;
    stream->data = fn;
    // Replays the kept blocks on the caller's thread, oldest first, before this function returns.
    // With a null handler they are discarded, and later blocks start a new backlog.
    if (fn != nullptr) {
        for (auto& [dataType, block] : stream->backlog) {
            fn(stream->handle, dataType, block.data(), static_cast<int32_t>(block.size()), user);
        }
    }
    stream->backlog.clear();
    stream->backlogBytes = 0;
    return 1;
}

int32_t Dravonet_StopRealPlay(int32_t realHandle)
{
    // Removing the stream first makes a second stop of the same handle return 0, so only one
    // caller gets to close it.
    auto stream = Lib().TakeStream(realHandle);
    if (!stream) {
        return 0;
    }
    CloseStream(*stream);
    return 1;
}

// Sends nothing. The encoding is kept with the login and goes to the device in the opening request
// of the next Dravonet_StartTalk; a talk already running is not changed.
int32_t Dravonet_SetTalkEncode(int32_t loginHandle, int32_t type, const TalkEncoding* encoding)
{
    auto login = Lib().FindLogin(loginHandle);
    if (!login || type != 2 || encoding == nullptr) {
        return 0;
    }
    std::lock_guard lock(Lib().Mutex());
    login->talkEncoding = *encoding;
    return 1;
}

int32_t Dravonet_StartTalk(int32_t loginHandle, Dravonet_TalkHandler fn, void* user)
{
    auto login = Lib().FindLogin(loginHandle);
    if (!login) {
        return 0;
    }
    auto stream = std::make_shared<Stream>();
    stream->handle = Lib().NextHandle();
    stream->loginHandle = loginHandle;
    // Set before the connection is opened, so the first audio from the device already finds its
    // handler.
    stream->talk = fn;
    stream->talkUser = user;
    Stream* raw = stream.get();
    stream->connection.SetPushHandler(
        [raw](const MessageHeader& h, std::vector<uint8_t>& p) { StreamPushes(raw, h, p); });
    TalkOpenRequest request{};
    CopyToken(request.token, login->token);
    {
        // Copied under the mutex that Dravonet_SetTalkEncode writes under, so the request cannot
        // mix an old and a new encoding.
        std::lock_guard lock(Lib().Mutex());
        request.encoding = login->talkEncoding;
    }
    if (!Lib().AddStream(stream)) {
        return 0;  // cleaned up meanwhile
    }
    std::vector<uint8_t> reply;
    if (!OpenStream(*login, *stream, kTalkOpen, &request, sizeof request, reply)) {
        Lib().TakeStream(stream->handle);
        return 0;
    }
    return stream->handle;
}

int32_t Dravonet_StopTalk(int32_t talkHandle)
{
    // A talk is kept in the same stream table as live video, so the same stop serves both.
    return Dravonet_StopRealPlay(talkHandle);
}

int32_t Dravonet_SendTalk(int32_t talkHandle, const char* data, int32_t length)
{
    auto stream = Lib().FindStream(talkHandle);
    // The sign is tested before the cast, as a negative length would turn into a huge unsigned
    // one. Audio longer than kMaxPayload is refused whole, not split, so the caller has to send it
    // in pieces.
    if (!stream || data == nullptr || length <= 0 || static_cast<uint32_t>(length) > kMaxPayload) {
        return 0;
    }
    return stream->connection.Send(kTalkUp, data, static_cast<uint32_t>(length)) ? 1 : 0;
}

namespace {

// Shared by the configuration and the state queries. An answer longer than the buffer is cut and
// still counts as success: 100 bytes for a buffer of 64 give 64 in returned. Callers should
// compare that length with the size they expect.
int32_t GetAnswer(int32_t loginHandle, int32_t command, int32_t channel, void* buffer, int32_t size,
                  int32_t* returned, int32_t waitMs)
{
    auto login = Lib().FindLogin(loginHandle);
    if (!login || buffer == nullptr || size <= 0) {
        return 0;
    }
    ConfigRequest request{command, channel};
    uint16_t status = 0;
    std::vector<uint8_t> reply;
    if (!login->connection.Request(kConfigGet, &request, sizeof request, AnswerWait(waitMs), status, reply) ||
        status != kOk) {
        return 0;
    }
    // The answer never runs past the caller's buffer, whatever the device sent.
    const size_t copied = std::min(reply.size(), static_cast<size_t>(size));
    std::memcpy(buffer, reply.data(), copied);
    if (returned != nullptr) {
        *returned = static_cast<int32_t>(copied);
    }
    return 1;
}

}  // namespace

int32_t Dravonet_GetConfig(int32_t loginHandle, int32_t command, int32_t channel, void* buffer,
                           int32_t size, int32_t* returned, int32_t waitMs)
{
    if (command != kConfigChannels) {
        return 0;
    }
    return GetAnswer(loginHandle, command, channel, buffer, size, returned, waitMs);
}

int32_t Dravonet_QueryState(int32_t loginHandle, int32_t type, void* buffer, int32_t size,
                            int32_t* returned, int32_t waitMs)
{
    if (type != kConfigTalkFormats) {
        return 0;
    }
    // A state query has no channel, so -1 goes into the request's channel field.
    return GetAnswer(loginHandle, type, -1, buffer, size, returned, waitMs);
}

int32_t Dravonet_PtzControl(int32_t loginHandle, int32_t channel, int32_t code, int32_t value1,
                            int32_t value2, int32_t value3, int32_t stop)
{
    auto login = Lib().FindLogin(loginHandle);
    if (!login) {
        return 0;
    }
    PtzRequest request{channel, code, value1, value2, value3, stop};
    // A device that is slow to set a preset still sets it: its answer is awaited for as long as
    // the link lives, so the caller hears what the device did instead of a guess.
    const int waitMs = code == kPtzSetPreset ? static_cast<int>(LinkTiming().silence.count()) : AnswerWait(0);
    uint16_t status = 0;
    std::vector<uint8_t> reply;
    return login->connection.Request(kPtz, &request, sizeof request, waitMs, status, reply) &&
           status == kOk;
}

int32_t Dravonet_QueryRecordFile(int32_t loginHandle, int32_t channel, int32_t type,
                                 const TimeFields* begin, const TimeFields* end, const char*,
                                 void* buffer, int32_t size, int32_t* count, int32_t waitMs, int32_t)
{
    auto login = Lib().FindLogin(loginHandle);
    if (!login || begin == nullptr || end == nullptr || buffer == nullptr || size < 0) {
        return 0;
    }
    // Whole records only: room for three and a half records counts as three. A size of 0 is
    // allowed and leads to a count of 0.
    const int32_t capacity = size / static_cast<int32_t>(sizeof(RecordFile));
    RecordFindRequest request{channel, type, *begin, *end, capacity};
    uint16_t status = 0;
    std::vector<uint8_t> reply;
    if (!login->connection.Request(kRecordFind, &request, sizeof request, AnswerWait(waitMs), status, reply) ||
        status != kOk || reply.size() < sizeof(int32_t)) {
        return 0;
    }
    int32_t found = 0;
    std::memcpy(&found, reply.data(), sizeof found);
    // The count sent by the device is not relied on; this is the number of complete records that
    // really arrived.
    const int32_t present = static_cast<int32_t>((reply.size() - sizeof found) / sizeof(RecordFile));
    // Limits the count to what arrived and what fits. If the device announces 10, the reply holds
    // 6 and the buffer takes 4, the result is 4; a negative count becomes 0.
    found = std::clamp(found, 0, std::min(present, capacity));
    std::memcpy(buffer, reply.data() + sizeof(int32_t), found * sizeof(RecordFile));
    if (count != nullptr) {
        *count = found;
    }
    return 1;
}

int32_t Dravonet_PlayBackByFile(int32_t loginHandle, const RecordFile* file, intptr_t,
                                Dravonet_ProgressHandler progress, void* progressUser,
                                Dravonet_DataHandler data, void* dataUser)
{
    auto login = Lib().FindLogin(loginHandle);
    // The login is needed here for its token. StartPlayback looks it up once more, so a logout in
    // between still ends in 0.
    if (!login || file == nullptr) {
        return 0;
    }
    PlayFileRequest request{};
    CopyToken(request.token, login->token);
    request.file = *file;
    request.download = 1;
    return StartPlayback(loginHandle, kPlayFileOpen, &request, sizeof request, progress, progressUser,
                         data, dataUser);
}

int32_t Dravonet_PlayBackByTime(int32_t loginHandle, int32_t channel, const TimeFields* begin,
                                const TimeFields* end, intptr_t, Dravonet_ProgressHandler progress,
                                void* progressUser, Dravonet_DataHandler data, void* dataUser)
{
    auto login = Lib().FindLogin(loginHandle);
    if (!login || begin == nullptr || end == nullptr) {
        return 0;
    }
    PlayTimeRequest request{};
    CopyToken(request.token, login->token);
    request.channel = channel;
    request.begin = *begin;
    request.end = *end;
    return StartPlayback(loginHandle, kPlayTimeOpen, &request, sizeof request, progress, progressUser,
                         data, dataUser);
}

// Blocks until the file is written: the whole picture comes as the payload of the opening reply,
// and the connection is closed before the file is touched. What stays behind the handle is a
// stream entry with its notifier thread, which the caller ends with Dravonet_StopPlayBack.
int32_t Dravonet_DownloadPicture(int32_t loginHandle, const RecordFile* file, const char* savePath,
                                 Dravonet_PosHandler pos, void* user)
{
    auto login = Lib().FindLogin(loginHandle);
    if (!login || file == nullptr || savePath == nullptr) {
        return 0;
    }
    auto stream = std::make_shared<Stream>();
    stream->handle = Lib().NextHandle();
    stream->loginHandle = loginHandle;
    PlayFileRequest request{};
    CopyToken(request.token, login->token);
    request.file = *file;
    std::vector<uint8_t> picture;
    if (!OpenStream(*login, *stream, kPictureGet, &request, sizeof request, picture)) {
        return 0;
    }
    stream->connection.Close();
    std::FILE* out = std::fopen(savePath, "wb");
    if (out == nullptr) {
        return 0;
    }
    const bool written = std::fwrite(picture.data(), 1, picture.size(), out) == picture.size();
    const bool closed = std::fclose(out) == 0;
    // Buffered data may fail to reach the disk only when the file is closed, so both results
    // count. An incomplete file is removed.
    if (!written || !closed) {
        std::remove(savePath);
        return 0;
    }
    const auto size = static_cast<int32_t>(picture.size());
    const int32_t handle = stream->handle;
    if (pos != nullptr) {
        // Reported after the handle has reached the caller.
        stream->notifier = std::thread([pos, user, handle, size] {
            pos(handle, size, size, user);
            pos(handle, size, -1, user);
        });
    }
    if (!Lib().AddStream(stream)) {
        // Destroying a std::thread that is still joinable ends the program, so the notifier must
        // be joined before the unregistered stream goes away.
        if (stream->notifier.joinable()) {
            stream->notifier.join();
        }
        return 0;  // cleaned up meanwhile
    }
    return handle;
}

int32_t Dravonet_PausePlayBack(int32_t playHandle, int32_t pause)
{
    auto stream = Lib().FindStream(playHandle);
    if (!stream) {
        return 0;
    }
    PlayControlRequest request{pause != 0 ? kPlayPause : kPlayResume, 0, 0};
    // Sent without waiting for an answer: 1 means the command was sent, not that the device has
    // paused or resumed.
    return stream->connection.Send(kPlayControl, &request, sizeof request) ? 1 : 0;
}

int32_t Dravonet_SeekPlayBack(int32_t playHandle, uint32_t offset, uint32_t bytes)
{
    auto stream = Lib().FindStream(playHandle);
    if (!stream) {
        return 0;
    }
    // The unsigned values travel in signed fields with their bits unchanged, so an offset of
    // 3000000000 is carried as -1294967296.
    PlayControlRequest request{kPlaySeek, static_cast<int32_t>(offset), static_cast<int32_t>(bytes)};
    return stream->connection.Send(kPlayControl, &request, sizeof request) ? 1 : 0;
}

int32_t Dravonet_StopPlayBack(int32_t playHandle)
{
    return Dravonet_StopRealPlay(playHandle);
}

// Needs no login. Sends one probe and collects answers until the buffer is full, the time is up, a
// quiet spell follows the first answers, or the library is cleaned up. Each of these ends returns
// 1, even with nothing found; 0 means that the buffer was too small or the probe could not be
// sent.
int32_t Dravonet_SearchDevice(void* buffer, int32_t size, int32_t* returned, int32_t waitMs)
{
    if (buffer == nullptr || size < static_cast<int32_t>(sizeof(SearchEntry))) {
        return 0;
    }
    korvanet::wire::CSocketFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        return 0;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(DiscoveryPort());
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::sendto(fd.Get(), kDiscoveryProbe, std::strlen(kDiscoveryProbe), 0,
                 reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0) {
        return 0;
    }
    const int capacity = size / static_cast<int>(sizeof(SearchEntry));
    int found = 0;
    auto* entries = static_cast<uint8_t*>(buffer);
    // One deadline for the whole search, so incoming answers do not extend it. The steady clock
    // keeps it independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs > 0 ? waitMs : 3000);
    // Loopback answers come at once: once some came, a short quiet spell ends the search.
    constexpr int kQuietMs = 150;
    while (found < capacity) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            break;
        }
        pollfd waiters[2] = {{fd.Get(), POLLIN, 0}, Lib().stopSignal.Waiter()};
        // With nothing found and 2400 ms left the wait is 2400 ms. After the first answer it is
        // 150 ms, or less near the deadline, such as 40 ms when only 40 are left.
        const int ready = ::poll(waiters, 2, found > 0 ? std::min<int>(kQuietMs, left) : static_cast<int>(left));
        if (ready > 0 && waiters[1].revents != 0) {
            break;  // the library was cleaned up
        }
        if (ready <= 0) {
            // A timeout or an interrupted wait ends the search only if something was found.
            // Otherwise the loop goes round again, and the deadline check decides.
            if (found > 0) {
                break;
            }
            continue;
        }
        SearchEntry entry;
        const ssize_t got = ::recv(fd.Get(), &entry, sizeof entry, 0);
        // A datagram shorter than an entry, or a failed receive, is skipped without using up a
        // place in the buffer.
        if (got == static_cast<ssize_t>(sizeof entry)) {
            // The texts come from the network and may lack their terminating zero, so the last
            // byte of each field is forced to zero before the caller reads them as strings.
            entry.address[sizeof entry.address - 1] = '\0';
            entry.mac[sizeof entry.mac - 1] = '\0';
            entry.model[sizeof entry.model - 1] = '\0';
            std::memcpy(entries + found * sizeof entry, &entry, sizeof entry);
            ++found;
        }
    }
    if (returned != nullptr) {
        *returned = found * static_cast<int32_t>(sizeof(SearchEntry));
    }
    return 1;
}

}  // extern "C"
