#include "platform/synth/PulseStream.h"
#include "platform/posix/RuntimeSymbol.h"

// For the types of the calls only: the library is opened at run time.
#include <dlfcn.h>
#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <thread>

// The calls the stream makes, found in the library when it is first needed;
// each type is the library's own declaration.
struct PulseApi {
    decltype(&::pa_threaded_mainloop_new) loopNew;
    decltype(&::pa_threaded_mainloop_free) loopFree;
    decltype(&::pa_threaded_mainloop_start) loopStart;
    decltype(&::pa_threaded_mainloop_stop) loopStop;
    decltype(&::pa_threaded_mainloop_lock) lock;
    decltype(&::pa_threaded_mainloop_unlock) unlock;
    decltype(&::pa_threaded_mainloop_get_api) loopApi;
    decltype(&::pa_context_new) contextNew;
    decltype(&::pa_context_connect) contextConnect;
    decltype(&::pa_context_get_state) contextState;
    decltype(&::pa_context_disconnect) contextDisconnect;
    decltype(&::pa_context_unref) contextUnref;
    decltype(&::pa_stream_new) streamNew;
    decltype(&::pa_stream_set_write_callback) setWriteCallback;
    decltype(&::pa_stream_set_underflow_callback) setUnderflowCallback;
    decltype(&::pa_stream_connect_playback) connectPlayback;
    decltype(&::pa_stream_get_state) streamState;
    decltype(&::pa_stream_begin_write) beginWrite;
    decltype(&::pa_stream_write) write;
    decltype(&::pa_stream_set_buffer_attr) setBufferAttr;
    decltype(&::pa_stream_disconnect) streamDisconnect;
    decltype(&::pa_stream_unref) streamUnref;
    decltype(&::pa_operation_unref) operationUnref;
    decltype(&::pa_stream_get_buffer_attr) bufferAttr;
};

namespace {

constexpr const char* pulseLibrary = "libpulse.so.0";
constexpr const char* clientName = "Kelvara Piano";
constexpr int frameBytes = 2 * sizeof(float);
// A local server answers in milliseconds; one named elsewhere may not answer
// at all, and the program's end waits for the synthesiser's start.
constexpr auto connectTimeout = std::chrono::seconds(2);

const PulseApi* pulseApi()
{
    static const PulseApi* loaded = []() -> const PulseApi* {
        void* library = dlopen(pulseLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static PulseApi api{};
        bool all = sdldesk::bindSymbol(library, "pa_threaded_mainloop_new", api.loopNew) &&
                   sdldesk::bindSymbol(library, "pa_threaded_mainloop_free", api.loopFree) &&
                   sdldesk::bindSymbol(library, "pa_threaded_mainloop_start", api.loopStart) &&
                   sdldesk::bindSymbol(library, "pa_threaded_mainloop_stop", api.loopStop) &&
                   sdldesk::bindSymbol(library, "pa_threaded_mainloop_lock", api.lock) &&
                   sdldesk::bindSymbol(library, "pa_threaded_mainloop_unlock", api.unlock) &&
                   sdldesk::bindSymbol(library, "pa_threaded_mainloop_get_api", api.loopApi) &&
                   sdldesk::bindSymbol(library, "pa_context_new", api.contextNew) &&
                   sdldesk::bindSymbol(library, "pa_context_connect", api.contextConnect) &&
                   sdldesk::bindSymbol(library, "pa_context_get_state", api.contextState) &&
                   sdldesk::bindSymbol(library, "pa_context_disconnect", api.contextDisconnect) &&
                   sdldesk::bindSymbol(library, "pa_context_unref", api.contextUnref) &&
                   sdldesk::bindSymbol(library, "pa_stream_new", api.streamNew) &&
                   sdldesk::bindSymbol(library, "pa_stream_set_write_callback", api.setWriteCallback) &&
                   sdldesk::bindSymbol(library, "pa_stream_set_underflow_callback", api.setUnderflowCallback) &&
                   sdldesk::bindSymbol(library, "pa_stream_connect_playback", api.connectPlayback) &&
                   sdldesk::bindSymbol(library, "pa_stream_get_state", api.streamState) &&
                   sdldesk::bindSymbol(library, "pa_stream_begin_write", api.beginWrite) &&
                   sdldesk::bindSymbol(library, "pa_stream_write", api.write) &&
                   sdldesk::bindSymbol(library, "pa_stream_set_buffer_attr", api.setBufferAttr) &&
                   sdldesk::bindSymbol(library, "pa_stream_disconnect", api.streamDisconnect) &&
                   sdldesk::bindSymbol(library, "pa_stream_unref", api.streamUnref) &&
                   sdldesk::bindSymbol(library, "pa_operation_unref", api.operationUnref) &&
                   sdldesk::bindSymbol(library, "pa_stream_get_buffer_attr", api.bufferAttr);
        return all ? &api : nullptr;
    }();
    return loaded;
}

pa_buffer_attr attributes(int frames)
{
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(frames * frameBytes);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    return attr;
}

} // namespace

PulseStream::~PulseStream()
{
    close();
}

bool PulseStream::open(int rate, int frames, int longestFrames, bool shrinks, Render render, void* user)
{
    pa_ = pulseApi();
    if (!pa_)
        return false;
    render_ = render;
    user_ = user;
    rate_ = rate;
    length_ = StreamLength(rate, frames, longestFrames, shrinks);
    opened_ = std::chrono::steady_clock::now();
    loop_ = pa_->loopNew();
    if (!loop_)
        return false;
    context_ = pa_->contextNew(pa_->loopApi(loop_), clientName);
    // The program never starts a sound server of its own.
    if (!context_ || pa_->contextConnect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_->loopStart(loop_) < 0) {
        close();
        return false;
    }

    // States are polled rather than signalled: a server that never answers
    // must not keep this thread for ever.
    auto waitFor = [this](auto settled) {
        auto end = std::chrono::steady_clock::now() + connectTimeout;
        while (std::chrono::steady_clock::now() < end) {
            pa_->lock(loop_);
            int result = settled();
            pa_->unlock(loop_);
            if (result != 0)
                return result > 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };
    bool connected = waitFor([this] {
        pa_context_state_t s = pa_->contextState(context_);
        return s == PA_CONTEXT_READY ? 1 : (s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED) ? -1 : 0;
    });
    if (!connected) {
        close();
        return false;
    }

    pa_sample_spec sampleFormat;
    sampleFormat.format = PA_SAMPLE_FLOAT32NE;
    sampleFormat.rate = static_cast<uint32_t>(rate);
    sampleFormat.channels = 2;
    pa_->lock(loop_);
    stream_ = pa_->streamNew(context_, "Midi Mapper", &sampleFormat, nullptr);
    bool started = false;
    if (stream_) {
        pa_->setWriteCallback(stream_, &PulseStream::onWrite, this);
        pa_->setUnderflowCallback(stream_, &PulseStream::onUnderflow, this);
        pa_buffer_attr attr = attributes(frames);
        // The server sets its own latency to suit the stream's length, so
        // the whole way from a rendered frame to the speaker is about that.
        started = pa_->connectPlayback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) == 0;
    }
    pa_->unlock(loop_);
    if (!started || !waitFor([this] {
            pa_stream_state_t s = pa_->streamState(stream_);
            return s == PA_STREAM_READY ? 1 : (s == PA_STREAM_FAILED || s == PA_STREAM_TERMINATED) ? -1 : 0;
        })) {
        close();
        return false;
    }
    return true;
}

void PulseStream::close()
{
    if (!pa_)
        return;
    if (loop_)
        pa_->loopStop(loop_); // no callback runs once this returns
    if (stream_) {
        pa_->streamDisconnect(stream_);
        pa_->streamUnref(stream_);
        stream_ = nullptr;
    }
    if (context_) {
        pa_->contextDisconnect(context_);
        pa_->contextUnref(context_);
        context_ = nullptr;
    }
    if (loop_) {
        pa_->loopFree(loop_);
        loop_ = nullptr;
    }
}

void PulseStream::countDropoutsFromNow()
{
    counting_ = true;
}

void PulseStream::onWrite(pa_stream* stream, size_t bytes, void* self)
{
    auto* me = static_cast<PulseStream*>(self);
    if (!me->realtimeAsked_) {
        // Where the user may (an audio group's limits, or root), the thread
        // that renders is served before ordinary work; elsewhere this fails
        // and changes nothing.
        me->realtimeAsked_ = true;
        sched_param param{};
        param.sched_priority = std::max(1, sched_get_priority_min(SCHED_FIFO) + 9);
        pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &param);
    }
    auto now = std::chrono::steady_clock::now();
    if (me->served_ != std::chrono::steady_clock::time_point{})
        me->waited_ = now - me->served_;
    me->served_ = now;
    // The server asks for what its queue misses: a request for almost all of
    // it means the queue nearly ran dry, a gap narrowly missed. Growing now
    // may spare the next one.
    if (me->counting_) {
        const pa_buffer_attr* attr = me->pa_->bufferAttr(stream);
        if (attr && attr->tlength != static_cast<uint32_t>(-1) && bytes + attr->minreq / 2 > attr->tlength)
            me->grow();
        else
            me->shrinkIfQuiet(now);
    }
    while (bytes >= static_cast<size_t>(frameBytes)) {
        void* data = nullptr;
        size_t size = bytes;
        if (me->pa_->beginWrite(stream, &data, &size) < 0 || !data)
            return;
        size = std::min(size, bytes);
        size -= size % frameBytes;
        if (size == 0)
            return;
        me->render_(me->user_, static_cast<float*>(data), static_cast<int>(size / frameBytes));
        if (me->pa_->write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        bytes -= size;
    }
}

void PulseStream::onUnderflow(pa_stream*, void* self)
{
    auto* me = static_cast<PulseStream*>(self);
    if (me->counting_)
        me->grow();
}

double PulseStream::stoppedMs() const
{
    // The dropout is reported after the late request or before it: the
    // wait is the one before the last request, or the one still going on.
    auto since = std::chrono::steady_clock::now() - served_;
    return std::chrono::duration<double, std::milli>(std::max(waited_, since)).count();
}

double PulseStream::msSinceOpened(std::chrono::steady_clock::time_point t) const
{
    return std::chrono::duration<double, std::milli>(t - opened_).count();
}

void PulseStream::grow()
{
    const int current = length_.frames();
    const int next = length_.afterDropout(msSinceOpened(std::chrono::steady_clock::now()), stoppedMs());
    if (next != current)
        setLength(next);
}

void PulseStream::shrinkIfQuiet(std::chrono::steady_clock::time_point now)
{
    const int current = length_.frames();
    const int next = length_.whenQuiet(msSinceOpened(now));
    if (next != current)
        setLength(next);
}

void PulseStream::setLength(int frames)
{
    pa_buffer_attr attr = attributes(frames);
    // Runs on the server's thread, which holds the loop's lock already.
    if (pa_operation* op = pa_->setBufferAttr(stream_, &attr, nullptr, nullptr))
        pa_->operationUnref(op);
}
