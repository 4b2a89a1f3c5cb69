// The formula manager's password. It is only ever checked, so it is kept as a salted slow hash in
// a file of its own (owner-only), never as text. A password an earlier version left at offset 20
// of "Enter.dat" (its bytes complemented) is moved into the hash once and blanked there; the login
// password at offset 0 of that file is left alone.
#pragma once

#include <string>

class CFormerPassword {
public:
    // enterDat: the legacy file; hashFile: where the hash is kept
    void Load(const std::string& enterDat, const std::string& hashFile);
    bool IsLoaded() const { return m_bLoaded; }
    const std::string& HashFile() const { return m_strHashFile; }
    // a password is set (editing protected formulas asks for it)
    bool IsSet() const { return !m_strHash.empty(); }
    bool Verify(const std::string& plain) const;
    // a new password (empty: none); false when it could not be stored (it still holds for the run)
    bool Set(const std::string& plain);

    // set once the password was given (or found empty) during the run; never cleared
    bool m_bUnlocked = false;
    static constexpr std::size_t kMaxChars = 19;

private:
    bool m_bLoaded = false;
    std::string m_strEnterDat, m_strHashFile, m_strHash;
};

// the run's one manager password (loaded by the manager when it first opens)
CFormerPassword& FormerPassword();
