// Stands in the content area until the device list takes its place.
export function PlaceholderPage() {
  return (
    <div className="frame-loading" data-testid="placeholder-page">
      <span style={{ fontSize: 20, fontWeight: 700, color: "#000000" }}>ZK VORSEL</span>
    </div>
  );
}
