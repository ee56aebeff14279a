// Opening a web address in the system browser (the privacy page, the promotion icons).
//
// Only http and https addresses are opened; anything else (file:, javascript:, a bare
// path, an option-like "-x", control characters or spaces) is refused with a warning,
// so that text from scene data can never make the opener run something else. The
// system opener is started without a shell, with the address as one argument.
//
// Components call openUrl(world, url). The front-end installs the world's opener
// (Services::urls); with none installed the address is only logged, which is also
// what the headless runner does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cb {

class World;

// True for "http://..." or "https://..." (scheme in any case) with a non-empty rest and
// no spaces or control characters.
bool isWebAddress(std::string_view url);

class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    // Opens an address that isWebAddress() accepted; false when it could not be handed on.
    virtual bool open(const std::string& url) = 0;
};

// Headless: logs "open url: <address>" at info level and remembers the addresses.
class LoggingUrlOpener : public UrlOpener {
  public:
    bool open(const std::string& url) override;
    const std::vector<std::string>& opened() const { return opened_; }

  private:
    std::vector<std::string> opened_;
};

// Desktop: starts `program` (searched in PATH) with the single argument `url`, without
// a shell and without waiting for it; finished openers are reaped on later calls.
class SystemUrlOpener : public UrlOpener {
  public:
    explicit SystemUrlOpener(std::string program = "xdg-open");
    ~SystemUrlOpener() override;
    bool open(const std::string& url) override;

  private:
    void reap();
    std::string program_;
    std::vector<int> children_;  // pids not yet reaped
};

// Refuses anything but a web address with a warning (false), then hands it to the
// world's opener, or logs it when the world has none. True when handed on.
bool openUrl(World& world, std::string_view url);

}  // namespace cb
