#pragma once
// The folders of one `vorx sim` run, so that every match starts from the profile as the run
// found it, wherever it plays (in the process itself, in a worker, on another machine's shard):
//
//   <temp>/vorx-sim-XXXXXX/            the run folder, removed when the run ends ($TMPDIR, else
//                                      /dev/shm when there is one, else the system's temp folder)
//     profile/                         a copy of the starting profile (prefs.db, settings.json)
//     play-XXXXXX/                     one scratch data folder per process that plays matches
//
// Before each match the scratch folder's profile is put back to the copy; the rest of the
// scratch folder (caches, analytics, leaderboard) lives on from match to match as it did in one
// data folder. The data folder the run started with is only read.

#include <string>

namespace vorx {

class SimProfile {
public:
    SimProfile() = default;
    SimProfile(const SimProfile&) = delete;
    SimProfile& operator=(const SimProfile&) = delete;
    /// Leaves the scratch folder; the run folder is removed when this object created it.
    ~SimProfile();

    /// Makes the run folder and copies the current data folder's profile into it. A profile
    /// locked by another process is waited for a few seconds. False with `error` set when the
    /// profile cannot be read or the folder not made.
    bool Create(std::string* error);
    /// Uses the run folder another process made (a worker).
    bool Attach(const std::string& runFolder, std::string* error);
    /// Makes a scratch data folder in the run folder and the current data folder.
    bool EnterScratch(std::string* error);
    /// Puts the scratch folder's profile back to the run's starting profile (before a match).
    bool ResetProfile(std::string* error);

    const std::string& runFolder() const { return m_run; }
    /// The folder with the copy of the starting profile (a worker's --data-dir).
    std::string profileFolder() const;

private:
    std::string m_run;
    std::string m_scratch;
    std::string m_original;  // the data folder before EnterScratch
    bool m_owner = false;
};

}  // namespace vorx
