#include "kezo/fight.h"

namespace kezo {

const char* actorKindName(ActorKind kind) {
  switch (kind) {
    case ActorKind::Player:
      return "player";
    case ActorKind::Companion:
      return "companion";
    case ActorKind::Npc:
      return "npc";
  }
  return "npc";
}

}  // namespace kezo
