// The page content below the title bar: the device context around the shell.
import { DeviceProvider } from "../context/DeviceContext";
import { MainShell } from "./MainShell";

export function RootPage() {
  return (
    <main style={{ height: "100%", width: "100%" }} data-testid="root-page">
      <DeviceProvider>
        <MainShell />
      </DeviceProvider>
    </main>
  );
}
