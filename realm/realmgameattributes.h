// The realm client's game attribute set as the game uses it: an empty set of
// attributes passed when a game is registered or looked for.
#pragma once

class RealmGameAttributeSet {
public:
    RealmGameAttributeSet() = default;
    RealmGameAttributeSet(const RealmGameAttributeSet&) = delete;
    RealmGameAttributeSet& operator=(const RealmGameAttributeSet&) = delete;
    int GetCount() const { return 0; }
};
