// What the game asks of the realm client: the game attribute set, an empty
// set of attributes the peer-to-peer layer passes when it registers or looks
// for a game.
#pragma once

class RealmGameAttributeSet {
public:
    RealmGameAttributeSet() = default;
    RealmGameAttributeSet(const RealmGameAttributeSet&) = delete;
    RealmGameAttributeSet& operator=(const RealmGameAttributeSet&) = delete;
    int GetCount() const { return 0; }
};
