// The clone engine's part of prepare and snap: the clone workers of one call, grouped per array,
// the REST clone manager of every array driven over REST, and the threads the workers run in.
// Everything a worker uses lives until every worker has been joined.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "api/clone/HuaweiCloneWorker.h"
#include "platform/TavThread.h"

// The REST clone managers of one call: one per array, opened before any worker of that array
// starts, closed and released after every worker has been joined.
class CloneManagers {
  public:
    explicit CloneManagers(TAVSO::TAVOSUtil* osUtil) : m_osUtil(osUtil) {}
    ~CloneManagers() { release(); }

    // The array's manager, opened; null for an array driven over the CLI. False when the session
    // could not be opened.
    bool open(const _HuaweiCliParams& parameters, TAVSO::SnapInfo* first, CHuaweiRestManager*& manager);
    void release();

  private:
    TAVSO::TAVOSUtil* m_osUtil;
    std::vector<std::unique_ptr<CHuaweiRestManager>> m_managers;
};

// Worker threads of one call: all are started before any is joined, and joined in start order.
class CloneThreads {
  public:
    ~CloneThreads() { joinAll(); }
    // False when the thread could not be started.
    bool start(TavThread::Function worker, void* argument);
    void joinAll();

  private:
    std::vector<std::unique_ptr<TavThread>> m_threads;
};

// Prepare: one clone to make per volume, grouped per array in order of first appearance.
class CloneCreations {
  public:
    explicit CloneCreations(TAVSO::TAVOSUtil* osUtil) : m_managers(osUtil) {}

    void add(TAVSO::SnapInfo* volume, const _MetaDataParams& meta, const _HuaweiCliParams& parameters);
    size_t count() const;
    // Makes every clone, array by array: one after the other in the calling thread, or in parallel
    // threads; returns once all are made and the managers are released.
    void run(bool parallel, TAVSO::SnapInfo* first);

  private:
    struct ArrayClones {
        _HuaweiCliParams parameters;
        std::list<_CloneThreadParam> clones;
    };
    void startArray(ArrayClones& array, bool parallel, TAVSO::SnapInfo* first);

    std::list<ArrayClones> m_arrays;
    CloneManagers m_managers;
    CloneThreads m_threads;  // joined before the records and managers above go
};

// Snap: one completion worker per clone volume, all in parallel.
class CloneCompletions {
  public:
    explicit CloneCompletions(TAVSO::TAVOSUtil* osUtil) : m_managers(osUtil) {}

    // Starts the workers of one array's volumes.
    void start(const _HuaweiCliParams& parameters, std::list<SnapshotInfo>& snaps, TAVSO::SnapInfo* first);
    // Waits for every worker, then releases the managers.
    void joinAll();

  private:
    std::list<CompleteCloneThreadParam> m_params;
    CloneManagers m_managers;
    CloneThreads m_threads;
};
