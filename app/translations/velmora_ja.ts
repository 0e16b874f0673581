<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja" sourcelanguage="zh_CN">
<context>
    <name>BatchConversion</name>
    <message>
        <source>“%1”已存在，没有替换</source>
        <translation>「%1」は既に存在します。置き換えていません</translation>
    </message>
</context>
<context>
    <name>BatchDestination</name>
    <message>
        <source>保留拍摄信息（相机、日期、作者，不含位置）</source>
        <translation>撮影情報を残す（カメラ・日時・作者。位置は除く）</translation>
    </message>
    <message>
        <source>把全部压缩结果保存到哪里？</source>
        <translation>すべての結果をどこに保存しますか？</translation>
    </message>
    <message>
        <source>保存到文件夹…</source>
        <translation>フォルダーに保存…</translation>
    </message>
    <message>
        <source>保存在原图旁边（文件名加 %1）</source>
        <translation>元の画像の隣に保存（名前に %1 を付加）</translation>
    </message>
    <message>
        <source>选择保存的文件夹</source>
        <translation>保存先のフォルダーを選択</translation>
    </message>
</context>
<context>
    <name>BatchList</name>
    <message>
        <source>图片</source>
        <translation>画像</translation>
    </message>
    <message>
        <source>原大小</source>
        <translation>元のサイズ</translation>
    </message>
    <message>
        <source>压缩后</source>
        <translation>圧縮後</translation>
    </message>
    <message>
        <source>节省</source>
        <translation>削減</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>状態</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>全部保存</source>
        <translation>すべて保存</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>待機中</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>已保存：%1</source>
        <translation>保存済み：%1</translation>
    </message>
    <message>
        <source>（图片已损坏）</source>
        <translation>（画像が破損）</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>キャンセル済み</translation>
    </message>
    <message>
        <source>%1 / %2 张</source>
        <translation>%1 / %2 枚</translation>
    </message>
    <message>
        <source>，%1 → %2（%3）</source>
        <translation>、%1 → %2（%3）</translation>
    </message>
</context>
<context>
    <name>CompressionJob</name>
    <message>
        <source>Velmora  -  文件大小：%1KB</source>
        <translation>Velmora  -  ファイルサイズ：%1KB</translation>
    </message>
    <message>
        <source>（原 %1KB，%2%）</source>
        <translation>（元 %1KB、%2%）</translation>
    </message>
</context>
<context>
    <name>FailureWords</name>
    <message>
        <source>（设置无效）</source>
        <translation>（設定が無効です）</translation>
    </message>
    <message>
        <source>（找不到文件）</source>
        <translation>（ファイルが見つかりません）</translation>
    </message>
    <message>
        <source>（无法读取：没有读取权限）</source>
        <translation>（読み込めません：読み取り権限がありません）</translation>
    </message>
    <message>
        <source>（无法读取：这是一个文件夹）</source>
        <translation>（読み込めません：フォルダーです）</translation>
    </message>
    <message>
        <source>（无法读取：不是普通文件）</source>
        <translation>（読み込めません：通常のファイルではありません）</translation>
    </message>
    <message>
        <source>（无法读取文件）</source>
        <translation>（ファイルを読み込めません）</translation>
    </message>
    <message>
        <source>（无法读取：不是支持的图片格式）</source>
        <translation>（読み込めません：対応していない画像形式です）</translation>
    </message>
    <message>
        <source>（无法读取：不支持这种图片）</source>
        <translation>（読み込めません：この種類の画像には対応していません）</translation>
    </message>
    <message>
        <source>（无法读取：不支持这种 %1 图片）</source>
        <translation>（読み込めません：この種類の %1 画像には対応していません）</translation>
    </message>
    <message>
        <source>（无法读取：图片已损坏）</source>
        <translation>（読み込めません：画像が破損しています）</translation>
    </message>
    <message>
        <source>（图片过大：%1×%2）</source>
        <translation>（画像が大きすぎます：%1×%2）</translation>
    </message>
    <message>
        <source>（内存不足，无法读取图片）</source>
        <translation>（メモリ不足のため画像を読み込めません）</translation>
    </message>
    <message>
        <source>（临时文件夹无法使用）</source>
        <translation>（一時フォルダーを使用できません）</translation>
    </message>
    <message>
        <source>（无法写入压缩结果）</source>
        <translation>（圧縮結果を書き込めません）</translation>
    </message>
    <message>
        <source>（无法压缩到目标大小）</source>
        <translation>（目標サイズまで圧縮できません）</translation>
    </message>
    <message>
        <source>（图片过大：JPEG 每边最多 %1 像素）</source>
        <translation>（画像が大きすぎます：JPEG は一辺 %1 ピクセルまでです）</translation>
    </message>
    <message>
        <source>（转换失败）</source>
        <translation>（変換に失敗しました）</translation>
    </message>
    <message>
        <source>（还没有图片）</source>
        <translation>（まだ画像がありません）</translation>
    </message>
    <message>
        <source>（压缩率须为 1 到 100）</source>
        <translation>（画質は 1～100 で指定してください）</translation>
    </message>
    <message>
        <source>（柔化率须为 0 到 100）</source>
        <translation>（平滑化は 0～100 で指定してください）</translation>
    </message>
    <message>
        <source>（宽度和高度不能为负数）</source>
        <translation>（幅と高さに負の値は使えません）</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>宽度</source>
        <translation>幅</translation>
    </message>
    <message>
        <source>高度</source>
        <translation>高さ</translation>
    </message>
    <message>
        <source>压缩优化</source>
        <translation>最適化</translation>
    </message>
    <message>
        <source>灰度图片</source>
        <translation>グレー</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>画像を保存</translation>
    </message>
    <message>
        <source>压缩率</source>
        <comment>the JPEG quality, 1 to 100</comment>
        <translation>画質</translation>
    </message>
    <message>
        <source>柔化率</source>
        <comment>the smoothing, 0 to 100</comment>
        <translation>平滑化</translation>
    </message>
    <message>
        <source>图片已损坏，只显示了能读出的部分</source>
        <translation>画像が破損しています：読み込めた部分だけを表示しています</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>待機中</translation>
    </message>
    <message>
        <source>保存中</source>
        <translation>保存中</translation>
    </message>
</context>
<context>
    <name>OpenDialog</name>
    <message>
        <source>图片文件(%1);;所有文件(*)</source>
        <translation>画像ファイル (%1);;すべてのファイル (*)</translation>
    </message>
    <message>
        <source>打开图片</source>
        <translation>画像を開く</translation>
    </message>
</context>
<context>
    <name>PictureBox</name>
    <message>
        <source>把图片拖到这里

%1

或按 Ctrl+O 打开图片</source>
        <translation>ここに画像をドロップ

%1

または Ctrl+O で画像を開く</translation>
    </message>
    <message>
        <source>、</source>
        <translation>、</translation>
    </message>
</context>
<context>
    <name>QAbstractFileIconProvider</name>
    <message>
        <source>Drive</source>
        <translation>ドライブ</translation>
    </message>
    <message>
        <source>Folder</source>
        <comment>All other platforms</comment>
        <translation>フォルダー</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>不明</translation>
    </message>
</context>
<context>
    <name>SaveView</name>
    <message>
        <source>图片文件(*.jpg *.jpeg)</source>
        <translation>JPEG 画像 (*.jpg *.jpeg)</translation>
    </message>
    <message>
        <source>信息：</source>
        <translation>情報：</translation>
    </message>
    <message>
        <source>没有写入权限</source>
        <translation>書き込み権限がありません</translation>
    </message>
    <message>
        <source>文件夹不存在</source>
        <translation>フォルダーが存在しません</translation>
    </message>
    <message>
        <source>磁盘已满</source>
        <translation>ディスクがいっぱいです</translation>
    </message>
    <message>
        <source>只读的磁盘</source>
        <translation>読み取り専用のディスクです</translation>
    </message>
    <message>
        <source>这是一个文件夹</source>
        <translation>フォルダーです</translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation>ファイル名が長すぎます</translation>
    </message>
    <message>
        <source>无法写入文件</source>
        <translation>ファイルに書き込めません</translation>
    </message>
    <message>
        <source>“%1”已存在。要替换它吗？</source>
        <translation>「%1」は既に存在します。置き換えますか？</translation>
    </message>
    <message>
        <source>“%1”是原图。要用压缩后的图片替换原图吗？原图将无法恢复。</source>
        <translation>「%1」は元の画像です。圧縮した画像で置き換えますか？元の画像は復元できません。</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>保存しました</translation>
    </message>
    <message>
        <source>保存失败（%1）</source>
        <translation>保存できませんでした（%1）</translation>
    </message>
    <message>
        <source>没有找到图片查看器（xdg-open），无法全屏显示。可以安装 xdg-utils，或先保存图片再打开。</source>
        <translation>画像ビューアー（xdg-open）が見つからないため、全画面表示できません。xdg-utils をインストールするか、画像を保存してから開いてください。</translation>
    </message>
</context>
</TS>
