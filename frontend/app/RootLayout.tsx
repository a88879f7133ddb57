import type { ReactNode } from "react";
import { DisableContextMenu } from "./DisableContextMenu";
import { DownloadFailures } from "./DownloadFailures";
import { Providers } from "./Providers";
import { TitleBar } from "./TitleBar";
import { FrameView } from "./TitleBarView";

/**
 * The same layout on every page: the fixed title bar above the content area.
 * The toolkit's provider sits outside both (it draws no element of its own) so
 * that the title bar's tooltips are themed as well.
 */
export function RootLayout({ children }: { children?: ReactNode }) {
  return (
    <Providers>
      <FrameView titleBar={<TitleBar />}>
        <DisableContextMenu />
        <DownloadFailures />
        {children}
      </FrameView>
    </Providers>
  );
}
