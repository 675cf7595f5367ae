import { atom } from "jotai";
import { labelled, projectStore } from "../../base/state/stores";

// Open editors hand over their latest text through these participants before
// a save: the "SAVE" protocol; nothing registers for "LOAD" yet.
export type Protocol = "SAVE" | "LOAD";
export type Participant = () => Promise<void>;
export type ParticipantsRegistry = ReadonlyMap<Protocol, ReadonlyMap<string, Participant>>;

export const participantsRegistryAtom = labelled(
  "participantsRegistryAtom",
  atom<ParticipantsRegistry>(new Map()),
);

export function registerParticipant(
  protocol: Protocol,
  id: string,
  fn: Participant,
  store = projectStore,
): () => void {
  const next = new Map(store.get(participantsRegistryAtom));
  next.set(protocol, new Map(next.get(protocol) ?? []).set(id, fn));
  store.set(participantsRegistryAtom, next);
  return () => {
    const current = store.get(participantsRegistryAtom);
    const entries = current.get(protocol);
    // A later registration under the same id is not ours to remove.
    if (!entries || entries.get(id) !== fn) return;
    const after = new Map(current);
    const rest = new Map(entries);
    rest.delete(id);
    if (rest.size === 0) after.delete(protocol);
    else after.set(protocol, rest);
    store.set(participantsRegistryAtom, after);
  };
}

// Runs every participant of the protocol at once; resolves when all have
// settled, and rejects with the first failure once they have.
export async function executeProtocol(protocol: Protocol, store = projectStore): Promise<void> {
  const entries = [...(store.get(participantsRegistryAtom).get(protocol)?.values() ?? [])];
  const results = await Promise.allSettled(entries.map((fn) => fn()));
  const failed = results.find((r): r is PromiseRejectedResult => r.status === "rejected");
  if (failed) throw failed.reason;
}
