// A blank panel in the interface's background colour above everything.
export function LoadingScreen() {
  return <div data-testid="loading-screen" className="fixed inset-0 z-[500] bg-ui-bg cursor-none" />;
}
