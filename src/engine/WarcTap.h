#pragma once

#include <memory>
#include <string>

#include "net/Internet.h"

class CWarcWriter;

// Hands every transfer of the sessions it watches to the archive: one exchange per transfer.
// Thread rules: BeginExchange runs on each session's thread; the writer takes its own lock.
class CWarcObserver : public IExchangeObserver {
public:
    explicit CWarcObserver(CWarcWriter& writer) : m_writer(writer) {}
    std::unique_ptr<IExchangeTap> BeginExchange(const std::string& url) override;

private:
    CWarcWriter& m_writer;
};
