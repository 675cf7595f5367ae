export { enqueue, projectQueueKey, whenIdle } from "./writeQueue";
export { executeProtocol, participantsRegistryAtom, registerParticipant, type Protocol } from "./participants";
export {
  activeSaveShortcutAtom,
  registerBeforeSwitchFlush,
  registerExitSaveHandler,
  registerSaveShortcut,
  runBeforeSwitchFlush,
  runExitSave,
  type SaveHandler,
} from "./coordinators";
