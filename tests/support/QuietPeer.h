// A peer on a loopback port that accepts every connection, sends a fixed text (maybe nothing) and
// then never says another word: a firewall, a wrong service or a hung array as a client meets it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace tavso::test {

class QuietPeer {
  public:
    explicit QuietPeer(std::string says = "");
    ~QuietPeer();
    QuietPeer(const QuietPeer&) = delete;
    QuietPeer& operator=(const QuietPeer&) = delete;

    uint16_t port() const { return m_port; }
    // Connections accepted so far.
    int accepted() const { return m_accepted.load(); }

  private:
    void serve();

    std::string m_says;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::vector<int> m_connections;  // the serving thread's own until it is joined
    std::thread m_thread;
};

}  // namespace tavso::test
