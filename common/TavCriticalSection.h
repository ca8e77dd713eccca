// The plug-in's critical section: owns one platform critical section for its lifetime.
#pragma once

#include <memory>
#include <new>
#include <stdexcept>

#include "platform/TavCriticalSectionH.h"

// Copying is deleted because the unique_ptr is the sole owner of the platform section; a copy
// would release it twice.
class TavCriticalSection {
  public:
    // A nothrow new gives null on failure, and that is turned into an exception, so enter and
    // leave never see a null handle.
    TavCriticalSection() : m_cs(new (std::nothrow) TavCriticalSectionH) {
        if (!m_cs) {
            throw std::runtime_error("Not enough memory to initialize TavCriticalSection");
        }
    }
    TavCriticalSection(const TavCriticalSection&) = delete;
    TavCriticalSection& operator=(const TavCriticalSection&) = delete;

    bool enter(bool wait = true) { return m_cs->enter(wait); }
    void leave() { m_cs->leave(); }

  private:
    std::unique_ptr<TavCriticalSectionH> m_cs;
};

// Holds a critical section for a scope.
class TavCriticalSectionLock {
  public:
    // A null section makes the lock do nothing; otherwise it waits to enter and leaves in the
    // destructor, on every way out of the scope.
    explicit TavCriticalSectionLock(TavCriticalSection* cs) : m_cs(cs) {
        if (m_cs) {
            m_cs->enter(true);
        }
    }
    ~TavCriticalSectionLock() {
        if (m_cs) {
            m_cs->leave();
        }
    }
    TavCriticalSectionLock(const TavCriticalSectionLock&) = delete;
    TavCriticalSectionLock& operator=(const TavCriticalSectionLock&) = delete;

  private:
    TavCriticalSection* m_cs;
};
