import { RhythmProvider, type RhythmBridge } from "../keys/rhythmProvider";

// The core engine's live status as the page mirrors it.
export interface RhythmStatus {
  writing_score: number;
  unfocused_score: number;
  saliency: number;
  l1_status: string;
  d1_status: string;
  r_current: number;
  w_current: number;
  w_limit: number;
  calib_progress: number;
  is_calibrated: boolean;
  event_count: number;
  session_key_count: number;
  daily_key_count: number;
}

// "Searching" is the page's own word for a status that has not come yet.
export const DEFAULT_STATUS: Readonly<RhythmStatus> = Object.freeze({
  writing_score: 0,
  unfocused_score: 0,
  saliency: 0,
  l1_status: "Searching",
  d1_status: "Normal",
  r_current: 100,
  w_current: 0,
  w_limit: 100,
  calib_progress: 0,
  is_calibrated: false,
  event_count: 0,
  session_key_count: 0,
  daily_key_count: 0,
});

export class WritingEngineProvider extends RhythmProvider {
  status: RhythmStatus = { ...DEFAULT_STATUS };
  private started = false;

  constructor(private readonly bridge: () => RhythmBridge) {
    super();
  }

  start(): void {
    if (this.started) return;
    this.started = true;
    this.bridge().listen("wr-status-update", (payload) => {
      if (typeof payload !== "object" || payload === null) return;
      this.status = payload as RhythmStatus;
      this.notify();
    });
  }

  resetStatus(): void {
    this.status = { ...DEFAULT_STATUS };
    this.notify();
  }
}
