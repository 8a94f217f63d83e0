// The play library: decodes device streams and files and hands back pictures and sound.
//
// The client never links this library: it loads it at run time from the SDK folder and looks
// every function up by name at every call, so each export is a plain C function.
//
// Ports. A port is a stream slot numbered 0 .. PLAYAPI_MAX_PORTS-1, chosen by the caller. A port
// carries either a stream (OpenStream/OpenStreamEx, fed by InputData) or a file (OpenFileEx), never
// both. Every function of one port may be called from any thread; calls on one port are
// serialised inside the library. Different ports are independent.
//
// Streams are FRAME_HEADER framed (platform/framing/frame_header.h): key, predicted and audio
// frames, cut at any byte boundary. Video is H.264 or H.265; audio is G.711 A-law or mu-law or
// PCM at 8000 Hz mono. Each playing port decodes on a thread of its own.
//
// Callbacks. Every callback runs on one of the library's threads (the port's decode thread unless
// said otherwise). The data handed to a callback belongs to the library and is valid only during
// the call: copy what you keep. A callback must return quickly and must not call back into the
// library for the same port (StopPlay, CloseStream and CloseFile wait for the decode thread and
// would deadlock). The "user" word is passed back unchanged.
//
// Results. bool results are true on success. Functions given a port outside the range, a port in
// the wrong state, a null pointer or a value outside its documented range fail and change nothing.
// Paths are used as given (they are opened or created as they stand) but must be at most
// PLAYAPI_MAX_PATH bytes long; a longer one is refused, never cut.
//
// Arguments are 32-bit words as they have always been; pointers and the user words are the only
// ones that widen on 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(PLAYAPI_BUILDING_LIBRARY)
#define PLAYAPI_EXPORT __attribute__((visibility("default")))
#else
#define PLAYAPI_EXPORT
#endif

extern "C" {

enum {
    PLAYAPI_MAX_PORTS = 256,
    PLAYAPI_MAX_PATH = 255,  // bytes, without the terminating zero

    // OpenStreamEx's flag and SetStreamOpenMode's mode.
    PLAYAPI_STREAM_REALTIME = 0,  // pictures are delivered as soon as they are decoded (live)
    PLAYAPI_STREAM_FILE = 1,      // pictures are paced by the stream's frame rate and play speed

    // OpenStreamEx's picture format: the only one there is.
    PLAYAPI_PICTURE_YUV420 = 1,

    // Source-buffer limits accepted by OpenStream/OpenStreamEx (bytes).
    PLAYAPI_MIN_SOURCE_BUFFER = 64 * 1024,
    PLAYAPI_MAX_SOURCE_BUFFER = 64 * 1024 * 1024,

    // Buffer kinds of GetBufferValue/ResetBuffer.
    PLAYAPI_BUF_VIDEO_SOURCE = 1,  // video frames received and not yet decoded
    PLAYAPI_BUF_AUDIO_SOURCE = 2,  // audio frames received and not yet decoded
    PLAYAPI_BUF_VIDEO_RENDER = 3,  // decoded pictures waiting to be delivered
    PLAYAPI_BUF_AUDIO_RENDER = 4,  // decoded sound blocks waiting for the sound device

    // CatchPic picture types: 0 JPEG, any other value BMP (the client's capture-format setting).
    PLAYAPI_PICTURE_JPEG = 0,
    PLAYAPI_PICTURE_BMP = 1,

    // StartDataRecord file types: every type writes the framed stream as received.
    PLAYAPI_RECORD_STREAM = 0,

    // SetColor/GetColor range; 64 leaves the picture as decoded.
    PLAYAPI_COLOR_MIN = 0,
    PLAYAPI_COLOR_MAX = 128,
    PLAYAPI_COLOR_NEUTRAL = 64,

    // SetParam ids.
    PLAYAPI_PARAM_DISPLAY_MODE = 10,  // PlayApi_DisplayModeParam
    PLAYAPI_PARAM_DECODE = 11,        // PlayApi_DecodeParam

    // QueryInfo types.
    PLAYAPI_QUERY_FRAME_TIME = 1,  // six int32: year, month, day, hour, minute, second (24 bytes)
    PLAYAPI_QUERY_FILE_KEY_FRAMES = 2,  // one int32: key frames of the open file it can decode (4 bytes)

    // Error codes given to the decode-password callback.
    PLAYAPI_ERROR_NEED_PASSWORD = 1,      // the stream is protected and no password is set
    PLAYAPI_ERROR_WRONG_PASSWORD = 2,     // the password set does not open the stream
    PLAYAPI_ERROR_UNSUPPORTED_CODEC = 3,  // a key frame names a codec this library cannot decode
};

// SetParam id 10, 8 bytes: mode 0 single picture, 1 picture in picture, 2 two windows.
struct PlayApi_DisplayModeParam {
    int32_t mode;
    int32_t reserved;
};
static_assert(sizeof(PlayApi_DisplayModeParam) == 8);

// SetParam id 11, 1032 bytes: the decode password (zero-terminated, 16-byte field) and the
// region-of-interest flag; every other byte zero.
struct PlayApi_DecodeParam {
    int32_t reserved0;
    int32_t reserved1;
    char password[16];
    uint8_t roi;
    uint8_t reserved[1007];
};
static_assert(sizeof(PlayApi_DecodeParam) == 1032);
static_assert(offsetof(PlayApi_DecodeParam, password) == 8);
static_assert(offsetof(PlayApi_DecodeParam, roi) == 24);

// One decoded picture: planar YUV 4:2:0, Y (width*height bytes) then U then V (each
// width/2*height/2), no padding between rows; size = width*height*3/2. Width and height are even.
// stampMs is the frame's time within the stream in milliseconds; frameType is 1 for video.
typedef void (*PlayApi_DecodeCallback)(int32_t port, const char* buffer, int32_t size, int32_t width,
                                       int32_t height, int32_t stampMs, int32_t frameType, void* user);
// One decoded picture lent as the decoder's own planes: planar YUV 4:2:0 of width x height (even),
// Y rows of strideY bytes, U and V rows of strideC bytes, height/2 rows each. Valid only during
// the call, like every callback's data; the planes may be reference pictures of the decoder, so
// they are read, never written.
struct PlayApi_Planes {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    int32_t strideY;
    int32_t strideC;
    int32_t width;
    int32_t height;
};
static_assert(offsetof(PlayApi_Planes, strideY) == 3 * sizeof(void*));
static_assert(sizeof(PlayApi_Planes) == 3 * sizeof(void*) + 16);
typedef void (*PlayApi_DecodePlanesCallback)(int32_t port, const PlayApi_Planes* picture, int32_t stampMs,
                                             void* user);
// The port's stream cannot be decoded: one of the PLAYAPI_ERROR_ codes. Called once per cause
// until the port decodes again.
typedef void (*PlayApi_DecodePasswordCallback)(int32_t port, int32_t errorCode, void* user);
// OpenFileEx: the file has been indexed and is ready to play. Called before OpenFileEx returns,
// on the caller's thread.
typedef void (*PlayApi_FileRefCallback)(int32_t port, void* user);
// The open file played to its end. Called once each time the end is reached.
typedef void (*PlayApi_FileEndCallback)(int32_t port, void* user);
// One captured microphone block of the length asked for, on the capture thread.
typedef void (*PlayApi_AudioRecordCallback)(const char* data, int32_t length, void* user);

// ---- Streams -------------------------------------------------------------------------------

// Opens a stream on a closed port. sourceBufferBytes bounds what InputData may hold before it is
// decoded (PLAYAPI_MIN_SOURCE_BUFFER..PLAYAPI_MAX_SOURCE_BUFFER); mode is a PLAYAPI_STREAM_ value;
// pictureFormat must be PLAYAPI_PICTURE_YUV420. decodeCallback may be null (no pictures delivered).
PLAYAPI_EXPORT bool PlayApi_OpenStreamEx(int32_t port, int32_t sourceBufferBytes, int32_t mode,
                                         PlayApi_DecodeCallback decodeCallback, int32_t pictureFormat,
                                         void* user);
// Opens a stream without a picture callback (sound ports). header/headerSize: bytes of a stream
// head fed before any InputData (may be null/0).
PLAYAPI_EXPORT bool PlayApi_OpenStream(int32_t port, const char* header, int32_t headerSize,
                                       int32_t sourceBufferBytes);
// PLAYAPI_STREAM_REALTIME or PLAYAPI_STREAM_FILE on an open stream.
PLAYAPI_EXPORT bool PlayApi_SetStreamOpenMode(int32_t port, int32_t mode);
// Number of decoded pictures the port may hold before delivery, 1..50. Pictures are delivered
// one at a time, so at most one is ever held; the value is checked and kept.
PLAYAPI_EXPORT bool PlayApi_SetDisplayBuf(int32_t port, int32_t count);
// Stops playing (as StopPlay) and closes the stream. Buffered data is dropped.
PLAYAPI_EXPORT bool PlayApi_CloseStream(int32_t port);
// Copies length bytes of framed stream into the port's source buffer. False, taking nothing, when
// the port has no open stream, or when a PLAYAPI_STREAM_FILE stream's buffer is full (the caller
// keeps the bytes and offers them again later). A PLAYAPI_STREAM_REALTIME stream stays live
// instead: when its buffer is full, or its oldest frames have waited more than half a second, it
// drops whole frames up to the newest key frame (all of them when none is queued, then waits for
// the next key frame); it refuses only bytes larger than the whole buffer, and then forgets its
// partial frame as well, so a frame is never cut. Bytes that are not a frame are skipped up to the
// next frame header; a frame that cannot be decoded is counted and decoding resumes at the next
// key frame.
PLAYAPI_EXPORT bool PlayApi_InputData(int32_t port, const char* buffer, int32_t length);

// ---- Files ---------------------------------------------------------------------------------

// Opens a file written by StartDataRecord on a closed port and indexes it. fileRefCallback (may
// be null) is told when the index is ready. decodeCallback may be null.
PLAYAPI_EXPORT bool PlayApi_OpenFileEx(int32_t port, const char* path,
                                       PlayApi_FileRefCallback fileRefCallback,
                                       PlayApi_DecodeCallback decodeCallback, void* user);
PLAYAPI_EXPORT bool PlayApi_CloseFile(int32_t port);
// On an open stream or file: pictures go to `callback` as the decoder's planes instead of to the
// decode callback as a packed buffer, which saves copying every picture once. Pictures whose
// colour is adjusted (SetColor) are packed first and lent from there. Null goes back to the
// decode callback. Closing the stream or file forgets it. Optional: a caller must fall back to
// the decode callback when a play library does not export it.
PLAYAPI_EXPORT bool PlayApi_SetDecodePlanesCallback(int32_t port, PlayApi_DecodePlanesCallback callback,
                                                    void* user);
PLAYAPI_EXPORT bool PlayApi_SetFileEndCallBack(int32_t port, PlayApi_FileEndCallback callback,
                                               void* user);

// ---- Playing (streams and files) -------------------------------------------------------------

// Starts the port's decode thread. window is unused (0): pictures go to the decode callback.
// True when the port already plays.
PLAYAPI_EXPORT bool PlayApi_StartPlay(int32_t port, int32_t window);
// Stops decoding and waits for the decode thread: no callback of the port runs after it returns.
PLAYAPI_EXPORT bool PlayApi_StopPlay(int32_t port);
// Speed steps 1/16, 1/8, 1/4, 1/2, 1, 2, 4, 8, 16 times; false at either end.
PLAYAPI_EXPORT bool PlayApi_PlayFast(int32_t port);
PLAYAPI_EXPORT bool PlayApi_PlaySlow(int32_t port);
// pause 1 holds the picture, 0 resumes (also after single steps). Set before StartPlay, the
// port starts paused (a file then shows nothing until a step, a seek or a resume).
PLAYAPI_EXPORT bool PlayApi_PlayPause(int32_t port, int32_t pause);
// Files: show the next / previous picture and hold there. False at the end / the beginning.
PLAYAPI_EXPORT bool PlayApi_PlayOneByOneForhead(int32_t port);
PLAYAPI_EXPORT bool PlayApi_PlayOneByOneBack(int32_t port);
// Files: the share of the file's pictures shown so far, 0.0 .. 1.0. 0.0 for streams.
PLAYAPI_EXPORT float PlayApi_GetPlayPos(int32_t port);
// Files: moves to position 0.0 .. 1.0 (the picture at that share, decoded from its key frame).
PLAYAPI_EXPORT bool PlayApi_SetPlayPos(int32_t port, float position);
// Drops everything received and not yet decoded, and the parser's partial frame.
PLAYAPI_EXPORT bool PlayApi_ResetSourceBuffer(int32_t port);
// Bytes received and not yet decoded (the source buffer's fill).
PLAYAPI_EXPORT int32_t PlayApi_GetSourceBufferRemain(int32_t port);
// Count held in one PLAYAPI_BUF_ buffer.
PLAYAPI_EXPORT int32_t PlayApi_GetBufferValue(int32_t port, int32_t kind);
// Empties one PLAYAPI_BUF_ buffer.
PLAYAPI_EXPORT bool PlayApi_ResetBuffer(int32_t port, int32_t kind);
// Delivers the last picture again.
PLAYAPI_EXPORT bool PlayApi_RefreshPlay(int32_t port);
// type PLAYAPI_QUERY_FRAME_TIME: writes the shown frame's time into buffer (at least 24 bytes),
// *written = 24. False when no frame time is known yet.
// type PLAYAPI_QUERY_FILE_KEY_FRAMES: writes the number of key frames of the open file whose codec
// the library decodes, found by their headers when the file was indexed, into buffer (one int32,
// at least 4 bytes), *written = 4. 0 tells a file that opened but holds no picture to show (not a
// recording, or one of a codec the library lacks): played, it would show nothing and end at
// once. Any thread, before or while the file plays. False when the port holds no file.
PLAYAPI_EXPORT bool PlayApi_QueryInfo(int32_t port, int32_t type, char* buffer, int32_t size,
                                      int32_t* written);

// ---- Pictures ------------------------------------------------------------------------------

// Writes the port's current picture to path: JPEG for type 0, BMP for any other type. False when no picture
// has been decoded yet or the file cannot be written.
PLAYAPI_EXPORT bool PlayApi_CatchPic(int32_t port, const char* path, int32_t type);
// region must be 0. Values PLAYAPI_COLOR_MIN..MAX; they apply to every picture delivered and
// caught from now on, and stay with the port until it is closed.
PLAYAPI_EXPORT bool PlayApi_SetColor(int32_t port, int32_t region, int32_t brightness,
                                     int32_t contrast, int32_t saturation, int32_t hue);
PLAYAPI_EXPORT bool PlayApi_GetColor(int32_t port, int32_t region, int32_t* brightness,
                                     int32_t* contrast, int32_t* saturation, int32_t* hue);
// PLAYAPI_PARAM_DISPLAY_MODE or PLAYAPI_PARAM_DECODE; the record is read during the call.
PLAYAPI_EXPORT bool PlayApi_SetParam(int32_t port, int32_t id, const void* param);
// Installs the port's decode-password callback; it stays in force across opens and closes.
PLAYAPI_EXPORT bool PlayApi_SetNeedDecodePasswordCallbackFun(int32_t port,
                                                             PlayApi_DecodePasswordCallback callback,
                                                             void* user);

// ---- Recording -----------------------------------------------------------------------------

// Writes the port's incoming stream to path (created or truncated), starting at the next key
// frame so the file plays from its first byte; on a file port, the frames played from now on (a
// clip). One recording per port.
PLAYAPI_EXPORT bool PlayApi_StartDataRecord(int32_t port, const char* path, int32_t type);
PLAYAPI_EXPORT bool PlayApi_StopDataRecord(int32_t port);

// ---- Sound ---------------------------------------------------------------------------------

// Makes this port's audio the one that is heard (the port sounding before is silenced). Without
// a sound device the audio is dropped and the call still succeeds.
PLAYAPI_EXPORT bool PlayApi_PlaySound(int32_t port);
// Silences this port.
PLAYAPI_EXPORT bool PlayApi_StopSoundShare(int32_t port);
// Silences whichever port is heard.
PLAYAPI_EXPORT bool PlayApi_StopSound();
// 0..65535.
PLAYAPI_EXPORT bool PlayApi_SetVolume(int32_t port, int32_t volume);
PLAYAPI_EXPORT int32_t PlayApi_GetVolume(int32_t port);

// Microphone capture: bitsPerSample 8 or 16, samplesPerSecond 8000..48000, mono, blockBytes
// 2..65536 per callback call. One capture at a time. False, with a line on standard error, when
// the machine has no microphone or the format is refused. reserved must be 0.
PLAYAPI_EXPORT bool PlayApi_OpenAudioRecord(PlayApi_AudioRecordCallback callback,
                                            int32_t bitsPerSample, int32_t samplesPerSecond,
                                            int32_t blockBytes, int32_t reserved, void* user);
// Stops the capture and waits: no microphone callback runs after it returns. Must not be called
// from inside the microphone callback.
PLAYAPI_EXPORT bool PlayApi_CloseAudioRecord();

}  // extern "C"
