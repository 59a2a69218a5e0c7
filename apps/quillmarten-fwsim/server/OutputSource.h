#pragma once
// Pull-based command output: a source hands out its text piece by piece when the session
// asks for more, so a listing of a million sessions is rendered while it is sent and a
// pager or a slow client simply stops asking.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "model/TextWriter.h"
#include "server/LiveTraffic.h"

namespace qm::fwsim {

// How the session treats a source's text.
enum class OutputKind {
    Plain,    // echoes, prompts, login questions: never paged
    Command,  // command output: paged while the pager is on
    Listing,  // a session or connection listing: paged, and counted for drop-after-bytes
    Action,   // no text: a step that runs when the output before it has gone
};

class OutputSource {
public:
    virtual ~OutputSource() = default;
    // Appends the next piece (possibly nothing, when the source waits for time to pass);
    // false once the source is exhausted.
    virtual bool Produce(std::string& into) = 0;
    virtual OutputKind Kind() const { return OutputKind::Command; }
};

// Lets a TextWriter append to a string.
class AppendSink : public TextSink {
public:
    explicit AppendSink(std::string& target) : target_(target) {}
    bool Write(std::string_view text) override
    {
        target_.append(text);
        return true;
    }

private:
    std::string& target_;
};

// Renders with a TextWriter and appends the text to into.
template <typename Render>
void RenderInto(std::string& into, Render&& render)
{
    AppendSink sink(into);
    TextWriter out(sink);
    render(out);
    out.Flush();
}

// A fixed text.
class TextSource : public OutputSource {
public:
    TextSource(std::string text, OutputKind kind) : text_(std::move(text)), kind_(kind) {}
    bool Produce(std::string& into) override
    {
        into.append(text_);
        return false;
    }
    OutputKind Kind() const override { return kind_; }
    void Append(std::string_view text) { text_.append(text); }

private:
    std::string text_;
    OutputKind kind_;
};

// Runs an action when the output before it has been handed out (the prompt after a
// listing, the next login question).
class ActionSource : public OutputSource {
public:
    explicit ActionSource(std::function<void()> action) : action_(std::move(action)) {}
    bool Produce(std::string& /*into*/) override
    {
        action_();
        return false;
    }
    OutputKind Kind() const override { return OutputKind::Action; }

private:
    std::function<void()> action_;
};

// Renders the sessions of a snapshot that pass a filter, a batch per piece.
class SessionListSource : public OutputSource {
public:
    using Filter = std::function<bool(const SimSession&)>;
    using RenderOne = std::function<void(const SimSession&, TextWriter&)>;
    using RenderEnd = std::function<void(std::size_t listed, TextWriter&)>;

    SessionListSource(TrafficSnapshot snapshot, Filter filter, RenderOne renderOne, RenderEnd renderEnd)
        : snapshot_(std::move(snapshot)),
          filter_(std::move(filter)),
          renderOne_(std::move(renderOne)),
          renderEnd_(std::move(renderEnd))
    {
    }
    // Text that comes before the first session.
    void SetHeader(std::string header) { header_ = std::move(header); }
    bool Produce(std::string& into) override;
    OutputKind Kind() const override { return OutputKind::Listing; }

private:
    static constexpr std::size_t kPieceBytes = 128 * 1024;
    std::string header_;
    TrafficSnapshot snapshot_;
    Filter filter_;
    RenderOne renderOne_;
    RenderEnd renderEnd_;
    std::size_t next_ = 0;
    std::size_t listed_ = 0;
};

// Hands out another source's text one line at a time, at most one line per interval (whole
// pieces at full speed when the interval is 0), and starts over when it runs out: output
// that never ends.
class TrickleSource : public OutputSource {
public:
    using Factory = std::function<std::unique_ptr<OutputSource>()>;
    TrickleSource(Factory factory, SecondsClock clock, double interval)
        : factory_(std::move(factory)), clock_(std::move(clock)), interval_(interval)
    {
    }
    bool Produce(std::string& into) override;
    OutputKind Kind() const override { return OutputKind::Listing; }

private:
    Factory factory_;
    SecondsClock clock_;
    double interval_;
    double nextLine_ = 0;
    std::unique_ptr<OutputSource> inner_;
    std::string buffered_;
    std::size_t at_ = 0;
};

}  // namespace qm::fwsim
