#pragma once

class CPlaybackSession;

// Receives a session's progress and end (the playback module turns them into NOTICE_PLAYBACK_EVENT).
//
// Threads: called from adapter threads (progress callbacks) and from the session's position
// thread; an implementation only copies and posts.
class IPlaybackListener {
public:
    virtual ~IPlaybackListener() = default;
    // event: PLAYBACK_EVENT; value: per mille position (10000 finished) or 0.
    virtual int OnPlaybackEvent(int event, CPlaybackSession* session, int value) = 0;
};
