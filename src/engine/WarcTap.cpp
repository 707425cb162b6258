/*
 * Joins the sessions' transfer events to the archive: BeginExchange wraps a writer's exchange in a
 * tap that owns it, and the tap passes on each piece until OnEnd finishes the exchange.
 */
#include "engine/WarcTap.h"

#include "warc/WarcWriter.h"

namespace {

class CWarcTap : public IExchangeTap {
public:
    explicit CWarcTap(std::unique_ptr<CWarcExchange> exchange)
        : m_upExchange(std::move(exchange)) {}
    void OnRequestHead(std::string_view bytes) override { m_upExchange->RequestHead(bytes); }
    void OnResponseHead(std::string_view bytes) override { m_upExchange->ResponseHead(bytes); }
    void OnResponseBody(std::string_view bytes) override { m_upExchange->ResponseBody(bytes); }
    void OnEnd(bool complete) override { m_upExchange->Finish(complete); }

private:
    std::unique_ptr<CWarcExchange> m_upExchange;
};

}  // namespace

std::unique_ptr<IExchangeTap> CWarcObserver::BeginExchange(const std::string& url) {
    std::unique_ptr<CWarcExchange> exchange = m_writer.BeginExchange(url);
    // A tap is made only around a real exchange, so its methods use m_upExchange without a null
    // test.
    if (!exchange)
        return nullptr;
    return std::make_unique<CWarcTap>(std::move(exchange));
}
